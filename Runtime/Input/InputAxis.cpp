/*
 * Moves a virtual axis on by one frame and transfers its settings. Update picks the source by
 * type: button state smoothed over time, or mouse, joystick or window movement read afresh from
 * the InputManager. Only the button case builds on the previous value, and DoGravity brings that
 * back to 0 when no button is held. Transfer leaves value out, as it is run-time state.
 */
#include "Runtime/Input/InputAxis.h"
#include <algorithm>
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
const int32_t kAxisMetaFlags = 2048;

// Buttons are stored by key name, so data files and dumps stay readable.
template<class TransferFunction>
void TransferButton(TransferFunction& transfer, int32_t& code, const char* name, int32_t metaFlags = 0)
{
    std::string keyName;
    if constexpr (TransferFunction::IsWriting())
        keyName = KeyCodeToName(code);
    transfer.Transfer(keyName, name, metaFlags);
    // An unknown or empty name gives 0, so such a button loads as no key.
    if constexpr (TransferFunction::IsReading())
        code = KeyNameToCode(keyName);
}
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferButton(transfer, negativeButton, "negativeButton", kAxisMetaFlags);
    TransferButton(transfer, positiveButton, "positiveButton", kAxisMetaFlags);
    TransferButton(transfer, altNegativeButton, "altNegativeButton");
    TransferButton(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", kAxisMetaFlags);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type", kAxisMetaFlags);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}
// The template body is in this source file, so a transfer type used elsewhere needs its
// instantiation here to link.
template void InputAxis::Transfer(BinaryWriteTransfer&);
template void InputAxis::Transfer(BinaryReadTransfer&);
template void InputAxis::Transfer(TypeTreeGenerateTransfer&);

// Stops at 0 instead of overshooting: 0.04 with gravity 3 and a frame of 0.02 s steps by 0.06 and
// gives 0, not -0.02. Gravity 0 holds the value.
void InputAxis::DoGravity(float deltaTime)
{
    if (gravity == 0.0F)
        return;
    const float step = deltaTime * gravity;
    if (value > 0.0F)
        value = std::max(value - step, 0.0F);
    else if (value < 0.0F)
        value = std::min(value + step, 0.0F);
}

void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // The update works on the uninverted value.
    if (invert)
        value = -value;
    switch (type)
    {
    case kKeyOrButton:
    {
        const bool positive = input.GetKeyHeldOrDown(positiveButton) || input.GetKeyHeldOrDown(altPositiveButton);
        const bool negative = input.GetKeyHeldOrDown(negativeButton) || input.GetKeyHeldOrDown(altNegativeButton);
        // With both directions pressed no branch below runs, and the value holds.
        if (positive && !negative)
        {
            // Snapping uses up this frame; the climb from 0 starts with the next.
            if (snap && value < 0.0F)
                value = 0.0F;
            else
            {
                value += deltaTime * sensitivity;
                // Still on the far side, so gravity helps: -0.5 with both rates at 3 and 0.02 s
                // goes to -0.44, then -0.38.
                if (value < 0.0F)
                    value += deltaTime * gravity;
                value = std::min(value, 1.0F);
            }
        }
        else if (negative && !positive)
        {
            if (snap && value > 0.0F)
                value = 0.0F;
            else
            {
                value -= deltaTime * sensitivity;
                if (value > 0.0F)
                    value -= deltaTime * gravity;
                value = std::max(value, -1.0F);
            }
        }
        else if (!positive && !negative)
            DoGravity(deltaTime);
        break;
    }
    case kMouseMovement:
    {
        // Any axis but 0 and 1 reads the third component, so the index stays in range.
        const int component = axis == 0 || axis == 1 ? axis : 2;
        value = input.GetMouseDelta()[component] * sensitivity;
        break;
    }
    case kJoystickAxis:
    {
        const float v = input.GetJoystickAxis(joyNum, axis) * sensitivity;
        // Past the dead zone the value is rescaled to start at 0 instead of jumping: with dead
        // 0.19, 0.595 gives 0.405 / 0.81 = 0.5.
        if (v > 1.0F)
            value = 1.0F;
        else if (v < -1.0F)
            value = -1.0F;
        // A dead zone of 1 or more covers the whole range; the scaling below would divide by 0.
        else if ((-dead < v && v < dead) || dead >= 1.0F)
            value = 0.0F;
        else if (v > 0.0F)
            value = (v - dead) / (1.0F - dead);
        else
            value = -((-v - dead) / (1.0F - dead));
        break;
    }
    case kWindowMovement:
        value = input.GetWindowShake()[axis == 0 ? 0 : 1] * sensitivity;
        break;
    default:
        break;
    }
    // Restores the sign the flip at the top removed, so the next frame can undo it again and
    // smooth on from the right side.
    if (invert)
        value = -value;
}
