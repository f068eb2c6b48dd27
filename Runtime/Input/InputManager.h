#pragma once
#include <bitset>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

// Raw input as scripts query it: the state of the 570 key codes, the mouse,
// the joysticks and the named virtual axes. Also holds the text-field and
// quit flags other subsystems share. Main thread only.
class InputManager : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager, kClassIDInputManager)
    CORVID_DECLARE_TRANSFER()

    enum { kJoystickRows = kJoystickCount, kJoystickAxisCount = 20 };

    InputManager(MemoryLabel label, CreationMode mode);

    void CheckConsistency() override;
    void ResetToDefaults() override;

    void MakeDefaultAxes();
    // Before the script passes: merges the joysticks and updates every axis.
    void ProcessInput();
    // At the end of the frame: pressed and released bits, deltas and typed characters go.
    void InputEndFrame();
    // Everything back to rest except the mouse position and the axis list.
    void ResetInputAxes();

    // Codes outside 0..569 read as up and are never set.
    void SetKeyState(int code, bool down);
    bool GetKeyHeldOrDown(int code) const;
    bool GetKeyDown(int code) const;
    bool GetKeyUp(int code) const;

    // The value of largest magnitude among the axes of that name; 0 when there is none.
    float GetAxis(const std::string& name) const;
    // 0 for a row or axis out of range.
    float GetJoystickAxis(int row, int axis) const;
    void SetJoystickAxis(int row, int axis, float value);

    const Vector3f& GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(const Vector3f& delta) { m_MouseDelta = delta; }
    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }
    const Vector2f& GetWindowShake() const { return m_WindowShake; }

    std::vector<InputAxis>& GetAxes() { return m_Axes; }
    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }

    const std::string& GetTypedCharacters() const { return m_TypedCharacters; }
    const std::string& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const std::string& text) { m_CompositionString = text; }
    const Vector2f& GetCompositionCursorPosition() const { return m_CompositionCursorPosition; }
    void SetCompositionCursorPosition(const Vector2f& position) { m_CompositionCursorPosition = position; }
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool input) { m_TextFieldInput = input; }
    bool GetShouldQuit() const { return m_ShouldQuit; }
    void SetShouldQuit(bool quit) { m_ShouldQuit = quit; }

private:
    typedef std::bitset<kKeyCodeCount> KeyBits;

    std::vector<InputAxis> m_Axes;
    KeyBits m_KeyHeld;
    KeyBits m_KeyPressed;
    KeyBits m_KeyReleased;
    Vector3f m_MouseDelta;
    Vector2f m_MousePosition;
    Vector2f m_WindowShake;
    // Row 0 combines all joysticks; rows 1 to 11 are the joysticks one by one.
    float m_JoystickAxes[kJoystickRows][kJoystickAxisCount];
    std::string m_TypedCharacters;
    std::string m_CompositionString;
    Vector2f m_CompositionCursorPosition;
    bool m_TextFieldInput;
    bool m_ShouldQuit;
};

InputManager& GetInputManager();
InputManager* GetInputManagerPtr();
