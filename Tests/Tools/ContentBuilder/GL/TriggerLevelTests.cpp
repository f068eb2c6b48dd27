#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Tests/Tools/ContentBuilder/GL/GUIProbeFrame.h"

// Content/TriggerLevel.scene built by the builder and played by the player on the virtual
// clock: a body set by scene fields falls from rest into a trigger set by scene fields, and
// the gate's script logs the entry once, at the fixed step the fall predicts.
namespace
{
// The level's numbers: the falling box's centre and half size, the gate's top.
const double kStartHeight = 5.0;
const double kBoxHalf = 0.5;
const double kGateTop = 0.5;
// The engine's defaults: gravity and the fixed step.
const double kGravity = 9.81;
const double kFixedStep = 0.02;

// The library moves a body by its new velocity each step, and a step's contacts come from
// the poses the step began with: the entry shows in the step after the box's first overlap.
int PredictedEntryStep()
{
    double height = kStartHeight;
    double velocity = 0.0;
    for (int step = 1;; ++step)
    {
        velocity -= kGravity * kFixedStep;
        height += velocity * kFixedStep;
        if (height - kBoxHalf < kGateTop)
            return step + 1;
    }
}

struct Entry
{
    std::string other;
    int step;
    double time;
};

std::vector<Entry> LoggedEntries(const std::string& output)
{
    std::vector<Entry> entries;
    const std::string start = "TriggerProbe OnTriggerEnter ";
    for (size_t at = output.find(start); at != std::string::npos; at = output.find(start, at + 1))
    {
        char other[64] = {};
        Entry entry;
        if (sscanf(output.c_str() + at + start.size(), "%63s step %d time %lf", other, &entry.step, &entry.time) == 3)
        {
            entry.other = other;
            entries.push_back(entry);
        }
    }
    return entries;
}
}

TEST(TriggerLevel, AFallingBoxEntersTheTriggerOnceAtThePredictedStep)
{
    GUIProbeFrame frame;
    std::string output;
    // 1.5 s of play: the box passes through the gate and falls on below it.
    ASSERT_TRUE(PlayGUIProbe(GUIProbeRun{"TriggerProbe.cs", "TriggerLevel.scene", "", 45}, frame, output));
    const std::vector<Entry> entries = LoggedEntries(output);
    ASSERT_EQ(entries.size(), 1U) << output;
    EXPECT_EQ(entries[0].other, "Falling");
    const int predicted = PredictedEntryStep();
    EXPECT_EQ(predicted, 46);
    EXPECT_EQ(entries[0].step, predicted) << output;
    // The first fixed step runs at time 0.
    EXPECT_NEAR(entries[0].time, (predicted - 1) * kFixedStep, 1e-4) << output;
}
