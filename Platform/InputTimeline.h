#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Platform/HostInput.h"

// A scripted input run: one event a line, by seconds from the start of the run, in
// non-decreasing time order. Blank lines and lines starting with '#' are skipped.
//   <time> touch <id> <phase> <x> <y> <tap count>   phase: began moved stationary ended cancelled
//   <time> drop <id>                                the touch leaves the touch set without an end
//   <time> accel <x> <y> <z>
//   <time> orientation <0..6>
//   <time> keyboard text <text>                     the front on-screen keyboard now holds the text
//   <time> keyboard done                            the front on-screen keyboard is done
// Ids name fingers in the file; a finger begins before anything else happens to it
// and can begin again once it ended, was cancelled or was dropped.
struct InputTimelineEvent
{
    enum Kind
    {
        kTouch,
        kDrop,
        kAcceleration,
        kOrientation,
        kKeyboard
    };

    Kind kind;
    double time;
    // kTouch and kDrop (identity only).
    HostTouch touch;
    // kAcceleration.
    float acceleration[3];
    // kOrientation.
    int orientation;
    // kKeyboard: the text typed so far, or done.
    std::string keyboardText;
    bool keyboardDone;
};

class InputTimeline
{
public:
    // False with "<file name>:<line>: <reason>" in error; the timeline is then empty.
    bool Parse(const std::string& text, const std::string& fileName, std::string& error);
    bool Load(const std::string& path, std::string& error);

    const std::vector<InputTimelineEvent>& GetEvents() const { return m_Events; }

private:
    std::vector<InputTimelineEvent> m_Events;
};
