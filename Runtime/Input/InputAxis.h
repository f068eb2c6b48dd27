#pragma once
#include <cstdint>
#include <string>
#include "Runtime/Serialize/SerializeTraits.h"

class InputManager;

// One named virtual axis: buttons smoothed into -1..1, or a scaled mouse,
// joystick or window movement.
class InputAxis
{
public:
    enum Type
    {
        kKeyOrButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
        kWindowMovement = 3
    };

    InputAxis() = default;
    explicit InputAxis(const std::string& name) : m_Name(name) {}

    // Moves the value on by one frame of deltaTime seconds.
    void Update(const InputManager& input, float deltaTime);
    void DoGravity(float deltaTime);

    const std::string& GetName() const { return m_Name; }
    float GetValue() const { return value; }
    void SetValue(float newValue) { value = newValue; }

    DECLARE_SERIALIZED_RECORD(InputAxis)

    std::string m_Name;
    std::string descriptiveName;
    std::string descriptiveNegativeName;
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    int32_t joyNum = 0;
    int32_t type = kKeyOrButton;
    // Stored with invert applied: what GetAxis answers.
    float value = 0.0F;
    int32_t axis = 0;
    float gravity = 0.0F;
    float dead = 0.001F;
    float sensitivity = 0.1F;
    bool snap = false;
    bool invert = false;
};
