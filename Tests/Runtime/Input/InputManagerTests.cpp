/*
 * Drives the input manager with simulated keys, mouse and joysticks and checks axis values, key
 * states, key names, the default axes and their storage in a data file. The frame tests set raw
 * input first, then ProcessInput turns it into axis values and InputEndFrame clears what lasts a
 * single frame. Time comes from a time manager placed beside the input manager, which makes the
 * steps of key axes predictable. Default axes are addressed by index, so their order matters to
 * several tests, and one test pins the whole table. The last test writes a changed manager to a
 * file, checks the text dump and loads it back.
 */
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Tools/Support/DataFileTestFixture.h"
#include "Tools/Dump/SerializedFileDump.h"

namespace
{
// The codes behind the names "right" and "left", the positive and negative buttons of default axis
// 0.
const int kRight = 275;
const int kLeft = 276;

// Registered before the data-file fixture initialises the class registry.
class InputClassesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { RegisterTestClass<InputManager>(); }
};
::testing::Environment* const g_InputClasses = ::testing::AddGlobalTestEnvironment(new InputClassesEnvironment);

// An input manager and a time manager in their slots; every frame is 0.05 s.
class InputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Puts the fixture's own managers in the global slots for the length of a test. TearDown
        // empties the slots before these members are destroyed.
        SetManagerByIndex(kManagerInputManager, &m_Input);
        SetManagerByIndex(kManagerTimeManager, &m_Time);
    }
    void TearDown() override
    {
        SetManagerByIndex(kManagerInputManager, nullptr);
        SetManagerByIndex(kManagerTimeManager, nullptr);
    }

    // Plays one frame with the input set beforehand. Time is computed from the frame count rather
    // than summed, so rounding does not build up over a long case. Axis values survive
    // InputEndFrame and can be read after this returns.
    void Frame()
    {
        ++m_Frames;
        m_Time.SetTime(0.05 * m_Frames);
        m_Input.ProcessInput();
        m_Input.InputEndFrame();
    }

    // The reference points into the manager's vector, so it must not be kept across a resize. By
    // default 0 is the key "Horizontal", and 11 and 12 are the joystick "Horizontal" and
    // "Vertical".
    InputAxis& Axis(size_t index) { return m_Input.GetAxes()[index]; }

    InputManager m_Input{kMemBaseObject, kCreationModeNormal};
    TimeManager m_Time{kMemBaseObject, kCreationModeNormal};
    // Resetting the input does not touch this counter, so time keeps moving forward from case to
    // case.
    int m_Frames = 0;
};

// The keys held during one frame and the axis value expected at its end.
struct KeyFrame
{
    std::set<int> held;
    float value;
};

struct KeyAxisCase
{
    const char* name;
    std::vector<KeyFrame> frames;
};
}

TEST_F(InputManagerTest, KeyAxisStepsSnapsAndHolds)
{
    // The default "Horizontal" key axis: sensitivity 3, gravity 3, snap on.
    const std::set<int> none, right{kRight}, left{kLeft}, both{kRight, kLeft};
    // A frame moves the value by 3 * 0.05 = 0.15, towards the held side by sensitivity or back to
    // 0 by gravity. With snap on, pressing left at 0.6 gives 0 in that frame and -0.15 in the
    // next. With both keys held the value stays at 0.3.
    const KeyAxisCase cases[] = {
        {"held 0.2 s, then back by 0.15 a frame to exactly 0",
            {{right, 0.15F}, {right, 0.3F}, {right, 0.45F}, {right, 0.6F}, {none, 0.45F}, {none, 0.3F}, {none, 0.15F}, {none, 0.0F}, {none, 0.0F}}},
        {"snap to 0 when the other side is pressed", {{right, 0.15F}, {right, 0.3F}, {right, 0.45F}, {right, 0.6F}, {left, 0.0F}, {left, -0.15F}}},
        {"both held keeps the value", {{right, 0.15F}, {right, 0.3F}, {both, 0.3F}, {both, 0.3F}, {left, 0.0F}}},
    };
    for (const KeyAxisCase& c : cases)
    {
        // Clears the keys and the value left by the previous case, so that every case starts from
        // 0.
        m_Input.ResetInputAxes();
        for (size_t i = 0; i < c.frames.size(); ++i)
        {
            // Both keys are set in every frame, so a key missing from the held set is released.
            for (int key : {kRight, kLeft})
                m_Input.SetKeyState(key, c.frames[i].held.count(key) != 0);
            Frame();
            const float value = Axis(0).GetValue();
            // Zero is compared exactly, because a tolerance would accept a small remainder left by
            // repeated steps of 0.15.
            if (c.frames[i].value == 0.0F)
                EXPECT_EQ(value, 0.0F) << c.name << ", frame " << i;
            else
                EXPECT_NEAR(value, c.frames[i].value, 1e-5) << c.name << ", frame " << i;
        }
    }
}

// A dead zone of 1 covers the whole stick: every reading is 0, never a division by 0.
TEST_F(InputManagerTest, AJoystickDeadZoneOfOneReadsZero)
{
    // Beyond the dead zone a reading is rescaled by 1 - dead, which would be 0 here.
    Axis(11).dead = 1.0F;
    for (float raw : {1.0F, -1.0F, 0.5F, 0.0F})
    {
        m_Input.SetJoystickAxis(1, 0, raw);
        Frame();
        EXPECT_EQ(Axis(11).GetValue(), 0.0F) << raw;
    }
}

TEST_F(InputManagerTest, JoystickAxesApplyTheDeadZoneClampAndInvert)
{
    // With the default dead zone of 0.19, a reading of 0.595 gives (0.595 - 0.19) / (1 - 0.19) =
    // 0.5. A reading of 0.1 lies inside the zone and gives 0, and 1.5 is limited to 1. Negative
    // readings mirror these.
    struct
    {
        float raw;
        float horizontal;
    } const cases[] = {{0.1F, 0.0F}, {0.595F, 0.5F}, {1.5F, 1.0F}, {-0.595F, -0.5F}, {-1.5F, -1.0F}, {0.0F, 0.0F}};
    for (const auto& c : cases)
    {
        // Joystick 1 feeds row 0, which the default axes read.
        m_Input.SetJoystickAxis(1, 0, c.raw);
        m_Input.SetJoystickAxis(1, 1, c.raw);
        Frame();
        EXPECT_NEAR(Axis(11).GetValue(), c.horizontal, 1e-5) << c.raw;
        EXPECT_NEAR(Axis(12).GetValue(), -c.horizontal, 1e-5) << "the default Vertical is inverted, " << c.raw;
    }
    // Rows merge by largest magnitude; out-of-range rows and axes read 0.
    m_Input.SetJoystickAxis(2, 0, -0.8F);
    m_Input.SetJoystickAxis(3, 0, 0.7F);
    // Row 0 is merged during ProcessInput. Joystick 1 is still at 0 from the last case, so -0.8
    // wins over 0.7 by magnitude and keeps its sign.
    m_Input.ProcessInput();
    EXPECT_EQ(m_Input.GetJoystickAxis(0, 0), -0.8F);
    EXPECT_EQ(m_Input.GetJoystickAxis(12, 0), 0.0F);
    EXPECT_EQ(m_Input.GetJoystickAxis(0, 20), 0.0F);
    EXPECT_EQ(m_Input.GetJoystickAxis(-1, 0), 0.0F);
}

TEST_F(InputManagerTest, MouseAxesFollowTheDeltaAndGetAxisTakesTheLargestMagnitude)
{
    // The default mouse axes have a sensitivity of 0.1, so a delta of 10, -20, 3 reads as 1, -2
    // and 0.3.
    m_Input.SetMouseDelta(Vector3f(10.0F, -20.0F, 3.0F));
    m_Input.ProcessInput();
    EXPECT_FLOAT_EQ(m_Input.GetAxis("Mouse X"), 1.0F);
    EXPECT_FLOAT_EQ(m_Input.GetAxis("Mouse Y"), -2.0F);
    EXPECT_FLOAT_EQ(m_Input.GetAxis("Mouse ScrollWheel"), 0.3F);

    // Two default axes are named "Horizontal", 0 for keys and 11 for the joystick. Their values
    // are set directly, with no ProcessInput afterwards that would work them out again.
    Axis(0).SetValue(0.3F);
    Axis(11).SetValue(-0.7F);
    EXPECT_EQ(m_Input.GetAxis("Horizontal"), -0.7F);
    EXPECT_EQ(m_Input.GetAxis("horizontal"), 0.0F) << "names are case-sensitive";
    EXPECT_EQ(m_Input.GetAxis("No Such Axis"), 0.0F);
}

TEST_F(InputManagerTest, KeyStatesAcrossFramesAndOutOfRangeCodes)
{
    // A repeated press within the same frame still counts as pressed in that frame. After
    // InputEndFrame the key is merely held, and setting it again does not make it a new press.
    m_Input.SetKeyState(323, true);
    m_Input.SetKeyState(323, true);
    EXPECT_TRUE(m_Input.GetKeyDown(323));
    m_Input.InputEndFrame();
    m_Input.SetKeyState(323, true);
    EXPECT_FALSE(m_Input.GetKeyDown(323)) << "a key already held is not pressed again";
    EXPECT_TRUE(m_Input.GetKeyHeldOrDown(323));

    // Down and up within one frame: both bits show in that frame.
    m_Input.SetKeyState(32, true);
    // The release does not wipe out the press, so a tap shorter than a frame can still be seen.
    // Both states are gone after InputEndFrame.
    m_Input.SetKeyState(32, false);
    EXPECT_TRUE(m_Input.GetKeyHeldOrDown(32));
    EXPECT_TRUE(m_Input.GetKeyUp(32));
    m_Input.InputEndFrame();
    EXPECT_FALSE(m_Input.GetKeyHeldOrDown(32));
    EXPECT_FALSE(m_Input.GetKeyUp(32));

    // 569 is the highest named code, so 570 is the first one past the end. Such codes are ignored
    // when set and read as false.
    for (int code : {-1, 570, 100000, -100000})
    {
        m_Input.SetKeyState(code, true);
        EXPECT_FALSE(m_Input.GetKeyHeldOrDown(code)) << code;
        EXPECT_FALSE(m_Input.GetKeyDown(code)) << code;
        EXPECT_FALSE(m_Input.GetKeyUp(code)) << code;
    }
    // The neighbours at either end, 569 and 0, must not have been changed by the out-of-range
    // writes.
    EXPECT_FALSE(m_Input.GetKeyHeldOrDown(569));
    EXPECT_FALSE(m_Input.GetKeyHeldOrDown(0));
}

TEST_F(InputManagerTest, EndFrameClearsPerFrameStateAndResetClearsTheRest)
{
    m_Input.SetKeyState(324, true);
    m_Input.SetMousePosition(Vector2f(5.0F, 6.0F));
    m_Input.SetMouseDelta(Vector3f(1.0F, 2.0F, 3.0F));
    m_Input.SetJoystickAxis(4, 2, 0.5F);
    Axis(0).SetValue(0.4F);

    // Called without ProcessInput, so that only its own effect shows: the press and the mouse
    // delta go, while the held key, the mouse position and the axis value stay.
    m_Input.InputEndFrame();
    EXPECT_FALSE(m_Input.GetKeyDown(324));
    EXPECT_TRUE(m_Input.GetKeyHeldOrDown(324));
    EXPECT_EQ(m_Input.GetMouseDelta(), Vector3f(0.0F, 0.0F, 0.0F));
    EXPECT_EQ(m_Input.GetMousePosition(), Vector2f(5.0F, 6.0F));
    EXPECT_EQ(Axis(0).GetValue(), 0.4F);

    // The reset also drops held keys, axis values and joystick readings. It keeps the mouse
    // position and the axis definitions themselves.
    m_Input.ResetInputAxes();
    EXPECT_FALSE(m_Input.GetKeyHeldOrDown(324));
    EXPECT_EQ(Axis(0).GetValue(), 0.0F);
    EXPECT_EQ(m_Input.GetJoystickAxis(4, 2), 0.0F);
    EXPECT_EQ(m_Input.GetMousePosition(), Vector2f(5.0F, 6.0F));
    EXPECT_EQ(m_Input.GetAxes().size(), 17u);
}

TEST(KeyNames, TablesMatchTheEngineNames)
{
    // Checked in both directions. The codes include the ends of several runs: "world" names start
    // at 160, so 255 is 95. Numbered joysticks start at 350 with 20 codes each, so joystick 11
    // button 19 is 350 + 10 * 20 + 19 = 569.
    struct
    {
        int code;
        const char* name;
    } const cases[] = {{8, "backspace"}, {34, "\""}, {92, "\\"}, {97, "a"}, {127, "delete"}, {160, "world 0"}, {255, "world 95"},
        {256, "[0]"}, {266, "[.]"}, {271, "enter"}, {272, "equals"}, {281, "page down"}, {282, "f1"}, {296, "f15"}, {306, "left ctrl"},
        {322, "undo"}, {323, "mouse 0"}, {329, "mouse 6"}, {330, "joystick button 0"}, {335, "joystick button 5"},
        {350, "joystick 1 button 0"}, {569, "joystick 11 button 19"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(KeyCodeToName(c.code), c.name) << c.code;
        EXPECT_EQ(KeyNameToCode(c.name), c.code) << c.name;
    }
    // A code without a name gives an empty string, and an unknown name gives 0. Such a code
    // therefore does not survive a trip through its name. Lookup is case-sensitive, so "Left Ctrl"
    // is unknown.
    for (int unnamed : {0, 1, 7, 37, 65, 90, 128, 159, 297, 299, -1, 570})
        EXPECT_EQ(KeyCodeToName(unnamed), "") << unnamed;
    EXPECT_EQ(KeyNameToCode(""), 0);
    EXPECT_EQ(KeyNameToCode("Left Ctrl"), 0);
}

TEST(InputManagerDefaults, SeventeenAxesInOrder)
{
    InputManager input(kMemBaseObject, kCreationModeNormal);
    // Type 0 is driven by keys and buttons, 1 by the mouse and 2 by a joystick. Names repeat on
    // purpose of the lookup: GetAxis picks the largest magnitude among axes sharing a name, so
    // keys and joystick can both feed "Horizontal".
    struct
    {
        const char* name;
        int type;
        const char* positive;
        const char* negative;
        const char* altPositive;
        int axis;
        float gravity, dead, sensitivity;
        bool snap, invert;
    } const expected[] = {
        {"Horizontal", 0, "right", "left", "d", 0, 3, 0.001F, 3, true, false},
        {"Vertical", 0, "up", "down", "w", 0, 3, 0.001F, 3, true, false},
        {"Fire1", 0, "left ctrl", "", "mouse 0", 0, 1000, 0.001F, 1000, false, false},
        {"Fire2", 0, "left alt", "", "mouse 1", 0, 1000, 0.001F, 1000, false, false},
        {"Fire3", 0, "left cmd", "", "mouse 2", 0, 1000, 0.001F, 1000, false, false},
        {"Jump", 0, "space", "", "", 0, 1000, 0.001F, 1000, false, false},
        {"Mouse X", 1, "", "", "", 0, 0, 0, 0.1F, false, false},
        {"Mouse Y", 1, "", "", "", 1, 0, 0, 0.1F, false, false},
        {"Mouse ScrollWheel", 1, "", "", "", 2, 0, 0, 0.1F, false, false},
        {"Window Shake X", 3, "", "", "", 0, 0, 0, 0.1F, false, false},
        {"Window Shake Y", 3, "", "", "", 1, 0, 0, 0.1F, false, false},
        {"Horizontal", 2, "", "", "", 0, 0, 0.19F, 1, false, false},
        {"Vertical", 2, "", "", "", 1, 0, 0.19F, 1, false, true},
        {"Fire1", 0, "joystick button 0", "", "", 0, 1000, 0.001F, 1000, false, false},
        {"Fire2", 0, "joystick button 1", "", "", 0, 1000, 0.001F, 1000, false, false},
        {"Fire3", 0, "joystick button 2", "", "", 0, 1000, 0.001F, 1000, false, false},
        {"Jump", 0, "joystick button 3", "", "", 0, 1000, 0.001F, 1000, false, false},
    };
    ASSERT_EQ(input.GetAxes().size(), 17u);
    for (size_t i = 0; i < 17; ++i)
    {
        const InputAxis& axis = input.GetAxes()[i];
        const auto& e = expected[i];
        EXPECT_EQ(axis.m_Name, e.name) << i;
        EXPECT_EQ(axis.type, e.type) << i;
        EXPECT_EQ(KeyCodeToName(axis.positiveButton), e.positive) << i;
        EXPECT_EQ(KeyCodeToName(axis.negativeButton), e.negative) << i;
        EXPECT_EQ(KeyCodeToName(axis.altPositiveButton), e.altPositive) << i;
        // Only the first two axes have an alternative negative key, "a" for Horizontal and "s" for
        // Vertical; the others hold 0, meaning no key.
        EXPECT_EQ(axis.altNegativeButton, i < 2 ? KeyNameToCode(i == 0 ? "a" : "s") : 0) << i;
        EXPECT_EQ(axis.axis, e.axis) << i;
        EXPECT_EQ(axis.gravity, e.gravity) << i;
        EXPECT_EQ(axis.dead, e.dead) << i;
        EXPECT_EQ(axis.sensitivity, e.sensitivity) << i;
        EXPECT_EQ(axis.snap, e.snap) << i;
        EXPECT_EQ(axis.invert, e.invert) << i;
        EXPECT_EQ(axis.joyNum, 0) << i;
    }
}

// Written by the data-file writer, read back by the persistent manager; the dump shows key names.
TEST_F(DataFileTest, InputManagerStoresButtonsByName)
{
    InputManager* input = CreateDataObject<InputManager>();
    std::vector<InputAxis>& axes = input->GetAxes();
    // This name stands for code 350 + 2 * 20 + 7 = 397, the number expected after loading.
    axes[0].positiveButton = KeyNameToCode("joystick 3 button 7");
    // Code 37 has no name, so the file stores an empty string and loading turns it into 0.
    axes[0].altNegativeButton = 37;
    axes[0].descriptiveName = "Steer";
    axes[6].joyNum = 4;
    // Keeps axes 0 to 6, which makes the changed "Mouse X" axis the last element of the stored
    // array.
    axes.resize(7);
    SerializedFileWriter writer;
    writer.AddObject(1, *input);
    const std::string path = WriteFile("mainData", writer);
    // The original is destroyed before the file is loaded, so the values checked below cannot come
    // from it.
    DestroyObjectNow(input);

    std::string dump;
    ASSERT_TRUE(DumpSerializedFileAtPath(path, dump));
    // The fragments include line breaks and indentation, so they also fix the order and nesting of
    // the fields. Buttons appear as strings, not as numbers.
    const char* fragments[] = {
        "Object 1 (InputManager, class 13)",
        "m_Axes (vector)\n      Array (Array) size 7\n        data (InputAxis)\n          m_Name (string) \"Horizontal\"\n"
        "          descriptiveName (string) \"Steer\"\n          descriptiveNegativeName (string) \"\"\n"
        "          negativeButton (string) \"left\"\n          positiveButton (string) \"joystick 3 button 7\"\n"
        "          altNegativeButton (string) \"\"\n          altPositiveButton (string) \"d\"\n",
        "          snap (bool) 1\n          invert (bool) 0\n          type (int) 0\n          axis (int) 0\n          joyNum (int) 0\n",
    };
    for (const char* fragment : fragments)
        EXPECT_NE(dump.find(fragment), std::string::npos) << fragment << "\nin\n" << dump;

    // The object is found by the file ID 1 it was written under.
    InputManager* loaded = LoadAs<InputManager>(Manager().PathAndFileIDToInstanceID(path, 1));
    ASSERT_NE(loaded, nullptr);
    const std::vector<InputAxis>& read = loaded->GetAxes();
    ASSERT_EQ(read.size(), 7u);
    EXPECT_EQ(read[0].positiveButton, 397);
    EXPECT_EQ(read[0].negativeButton, kLeft);
    EXPECT_EQ(read[0].altNegativeButton, 0) << "a code without a name is stored as no key";
    EXPECT_EQ(read[0].descriptiveName, "Steer");
    EXPECT_EQ(read[0].sensitivity, 3.0F);
    EXPECT_TRUE(read[0].snap);
    // Checking the last element as well shows that the reader stayed in step through the
    // variable-length strings of the axes before it.
    EXPECT_EQ(read[6].m_Name, "Mouse X");
    EXPECT_EQ(read[6].type, 1);
    EXPECT_EQ(read[6].joyNum, 4);
    EXPECT_EQ(read[6].dead, 0.0F);
}
