/*
 * Turns the text of a scripted input run into a checked list of events. Parse splits each line
 * into fields and passes them to one LineParser, which lives for the whole text because a touch
 * line depends on the fingers that earlier lines left down. Times, finger state and field formats
 * are checked here, so a stored timeline is in time order and has no move, end or drop of a finger
 * that is not down. The first bad line stops the parse and empties the list.
 */
#include "Platform/InputTimeline.h"
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace
{
struct Finger
{
    // Given anew at each began, so a file id that is reused after an end yields a different
    // identity: id 1 can be identity 1 first and identity 2 later.
    uint64_t identity;
    HostPoint location;
};

// The index of a name is cast to HostTouchPhase, so the order here must match that enum.
const char* const kPhaseNames[] = {"began", "moved", "stationary", "ended", "cancelled"};

std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream stream(line);
    std::string field;
    while (stream >> field)
        fields.push_back(field);
    return fields;
}

// The whole field must be consumed: "1.5x" stops at the x and is refused. from_chars also accepts
// "inf" and "nan", which isfinite then turns away.
bool ParseNumber(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// Whole numbers from 0 up. "3.0" fails because parsing stops at the point, and a value too large
// for int fails through the error code.
bool ParseCount(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && value >= 0;
}

// Reads one line into event; false with the reason.
class LineParser
{
public:
    // Needs at least one field, which Parse ensures by skipping blank lines. The time is checked
    // before the kind, and a time equal to the previous line's is accepted, so several events can
    // share one moment. On failure event may be partly filled and must be discarded.
    bool ParseLine(const std::vector<std::string>& fields, double lastTime, InputTimelineEvent& event, std::string& reason)
    {
        if (!ParseNumber(fields[0], event.time) || event.time < 0.0)
            return Fail(reason, "bad time \"" + fields[0] + "\"");
        if (event.time < lastTime)
            return Fail(reason, "time " + fields[0] + " is before the previous line's");
        if (fields.size() < 2)
            return Fail(reason, "missing event after the time");
        const std::string& kind = fields[1];
        if (kind == "touch")
            return ParseTouch(fields, event, reason);
        if (kind == "drop")
            return ParseDrop(fields, event, reason);
        if (kind == "accel")
            return ParseAcceleration(fields, event, reason);
        if (kind == "orientation")
            return ParseOrientation(fields, event, reason);
        if (kind == "keyboard")
            return ParseKeyboard(fields, event, reason);
        return Fail(reason, "unknown event \"" + kind + "\"");
    }

private:
    static bool Fail(std::string& reason, const std::string& text)
    {
        reason = text;
        return false;
    }

    // Checks every field before touching m_Down, so a refused line leaves the finger state as it
    // was.
    bool ParseTouch(const std::vector<std::string>& fields, InputTimelineEvent& event, std::string& reason)
    {
        if (fields.size() != 7)
            return Fail(reason, "touch takes <id> <phase> <x> <y> <tap count>");
        int id;
        if (!ParseCount(fields[2], id))
            return Fail(reason, "bad touch id \"" + fields[2] + "\"");
        // Ends at 5 when no name matches; otherwise phase is the index of the match.
        int phase = 0;
        while (phase < 5 && fields[3] != kPhaseNames[phase])
            ++phase;
        if (phase == 5)
            return Fail(reason, "unknown phase \"" + fields[3] + "\"");
        HostPoint location;
        if (!ParseNumber(fields[4], location.x) || !ParseNumber(fields[5], location.y))
            return Fail(reason, "bad location \"" + fields[4] + " " + fields[5] + "\"");
        int tapCount;
        if (!ParseCount(fields[6], tapCount))
            return Fail(reason, "bad tap count \"" + fields[6] + "\"");

        // A began needs the id to be free and the other phases need it down. That keeps each
        // identity to one run from began to ended, cancelled or dropped.
        const auto found = m_Down.find(id);
        if (phase == kHostTouchBegan && found != m_Down.end())
            return Fail(reason, "touch " + fields[2] + " is already down");
        if (phase != kHostTouchBegan && found == m_Down.end())
            return Fail(reason, "touch " + fields[2] + " is not down");
        if (phase == kHostTouchBegan)
            m_Down[id] = Finger{++m_LastIdentity, location};
        // After a began the stored location equals the new one, so a first touch has the same
        // current and previous location. Began at 10 10 then moved to 12 15 gives a move with
        // location 12 15 and previous location 10 10.
        Finger& finger = m_Down[id];
        event.kind = InputTimelineEvent::kTouch;
        event.touch = HostTouch{finger.identity, HostTouchPhase(phase), location, finger.location, event.time, tapCount};
        // Stored only after the event took the old value as its previous location.
        finger.location = location;
        // Frees the id for a later began. The finger reference is dead after this.
        if (phase == kHostTouchEnded || phase == kHostTouchCancelled)
            m_Down.erase(id);
        return true;
    }

    bool ParseDrop(const std::vector<std::string>& fields, InputTimelineEvent& event, std::string& reason)
    {
        if (fields.size() != 3)
            return Fail(reason, "drop takes <id>");
        int id;
        if (!ParseCount(fields[2], id))
            return Fail(reason, "bad touch id \"" + fields[2] + "\"");
        const auto found = m_Down.find(id);
        if (found == m_Down.end())
            return Fail(reason, "touch " + fields[2] + " is not down");
        event.kind = InputTimelineEvent::kDrop;
        // Copied out before the erase, which invalidates found. Both locations are the last known
        // one, as a drop line has none of its own.
        event.touch = HostTouch{found->second.identity, kHostTouchCancelled, found->second.location, found->second.location, event.time, 0};
        m_Down.erase(found);
        return true;
    }

    static bool ParseAcceleration(const std::vector<std::string>& fields, InputTimelineEvent& event, std::string& reason)
    {
        if (fields.size() != 5)
            return Fail(reason, "accel takes <x> <y> <z>");
        for (int i = 0; i < 3; ++i)
        {
            double value;
            if (!ParseNumber(fields[2 + i], value))
                return Fail(reason, "bad acceleration \"" + fields[2 + i] + "\"");
            // Narrowed to float only after the value was read and checked as a double.
            event.acceleration[i] = float(value);
        }
        event.kind = InputTimelineEvent::kAcceleration;
        return true;
    }

    static bool ParseOrientation(const std::vector<std::string>& fields, InputTimelineEvent& event, std::string& reason)
    {
        if (fields.size() != 3)
            return Fail(reason, "orientation takes <0..6>");
        // ParseCount already refuses negatives, so only the upper bound is left to check.
        if (!ParseCount(fields[2], event.orientation) || event.orientation >= kHostDeviceOrientationCount)
            return Fail(reason, "bad orientation \"" + fields[2] + "\", expected 0 to 6");
        event.kind = InputTimelineEvent::kOrientation;
        return true;
    }

    // Words of the text are joined by single spaces.
    static bool ParseKeyboard(const std::vector<std::string>& fields, InputTimelineEvent& event, std::string& reason)
    {
        event.kind = InputTimelineEvent::kKeyboard;
        if (fields.size() == 3 && fields[2] == "done")
        {
            event.keyboardDone = true;
            return true;
        }
        // The word after "keyboard" decides, so "keyboard text done" types the word done, while
        // "keyboard done now" is refused.
        if (fields.size() < 3 || fields[2] != "text")
            return Fail(reason, "keyboard takes text <text> or done");
        event.keyboardDone = false;
        // Starts from the empty text of a fresh event. With no words after "text" it stays empty,
        // which stands for a cleared keyboard; runs of spaces in the file shrink to one.
        for (size_t i = 3; i < fields.size(); ++i)
            event.keyboardText += (i > 3 ? " " : "") + fields[i];
        return true;
    }

    std::map<int, Finger> m_Down;
    // Raised before use, so the first finger gets identity 1 and 0 is not handed out.
    uint64_t m_LastIdentity = 0;
};
}

bool InputTimeline::Parse(const std::string& text, const std::string& fileName, std::string& error)
{
    m_Events.clear();
    LineParser parser;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    double lastTime = 0.0;
    while (std::getline(lines, line))
    {
        // Counts skipped lines too, so the number in an error matches the line in the file.
        ++lineNumber;
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.empty() || fields[0][0] == '#')
            continue;
        // Value-initialised for each line, so members that the line's kind does not set are zero
        // or empty.
        InputTimelineEvent event{};
        std::string reason;
        if (!parser.ParseLine(fields, lastTime, event, reason))
        {
            error = fileName + ":" + std::to_string(lineNumber) + ": " + reason;
            m_Events.clear();
            return false;
        }
        lastTime = event.time;
        m_Events.push_back(event);
    }
    return true;
}

bool InputTimeline::Load(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        // Parse clears the list itself, but it is not reached here, so an earlier timeline has to
        // be dropped by hand.
        m_Events.clear();
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str(), path, error);
}
