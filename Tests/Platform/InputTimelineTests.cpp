/*
 * Parses input scripts of timed touches, tilts, orientations and keyboard lines, plays them back
 * and checks what a receiver is handed. Text goes through InputTimeline::Parse or Load into a list
 * of events, and an InputTimelineSource over that list delivers the due ones at each Pump.
 * RecordingReceiver turns every delivery into one string, so that order, touch identities and
 * timestamps can be compared together. Parsing is all or nothing: a bad line leaves an error with
 * the name and line, and no events.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>
#include "Platform/InputTimelineSource.h"

namespace
{
// What the host would hand on, as text: one entry per delivered event.
class RecordingReceiver : public HostInputReceiver
{
public:
    void HandleTouches(std::span<const HostTouch> changed, std::span<const HostTouch> all) override
    {
        std::string text = "touches";
        for (const HostTouch& t : changed)
        {
            char line[160];
            // The first list holds the touches that changed, in full detail; the second adds just
            // the identities of the whole set. snprintf cuts an entry that is too long instead of
            // running past the buffer.
            std::snprintf(line, sizeof(line), " [%llu phase %d at %g,%g from %g,%g t %g taps %d]", (unsigned long long)t.identity, int(t.phase),
                t.location.x, t.location.y, t.previousLocation.x, t.previousLocation.y, t.timestamp, t.tapCount);
            text += line;
        }
        text += " all";
        for (const HostTouch& t : all)
            text += " " + std::to_string(t.identity);
        events.push_back(text);
    }
    void HandleAcceleration(float x, float y, float z, double timestamp) override
    {
        char line[96];
        std::snprintf(line, sizeof(line), "accel %g %g %g t %g", x, y, z, timestamp);
        events.push_back(line);
    }
    void HandleDeviceOrientation(int orientation) override { events.push_back("orientation " + std::to_string(orientation)); }
    // The text that comes with a finished keyboard is left out of the record.
    void HandleKeyboard(const std::string& text, bool done) override { events.push_back(done ? "keyboard done" : "keyboard [" + text + "]"); }

    std::vector<std::string> Take()
    {
        // The swap leaves events empty, so each call returns what has arrived since the call
        // before.
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }

    std::vector<std::string> events;
};
}

TEST(InputTimeline, SourceHandsDueEventsInFileOrderWithTheFullTouchSet)
{
    // Besides the events, the script has a comment, a blank line, extra spaces, a carriage return
    // and several events at one time, all of which the parser must take.
    const char* text =
        "# two fingers and a tilt\n"
        "\n"
        "0.00 touch 5 began 10 20 1\n"
        "0.01   accel 0.5 -0.25 -1\r\n"
        "0.01 touch 9 began 30 40 2\n"
        "0.10 touch 5 moved 11 22 1\n"
        "0.10 orientation 3\n"
        "0.20 drop 9\n"
        "0.25 touch 5 ended 12 23 1\n"
        "0.26 keyboard text two  words\n"
        "0.27 keyboard done\n"
        "0.30 touch 5 began 1 2 1\n";
    InputTimeline timeline;
    std::string error;
    ASSERT_TRUE(timeline.Parse(text, "two.timeline", error)) << error;
    InputTimelineSource source(timeline);
    RecordingReceiver receiver;

    // Reaches the event at 0 but not those at 0.01.
    source.Pump(0.005, receiver);
    // Identities are handed out from 1 in order of touching down and are not the script's ids:
    // finger 5 becomes 1. A new touch has its own location as the previous one.
    EXPECT_EQ(receiver.Take(), (std::vector<std::string>{"touches [1 phase 0 at 10,20 from 10,20 t 0 taps 1] all 1"}));
    // Events due at exactly 0.1 are included. Those that share a time keep the order of their
    // lines, so the tilt comes before finger 9.
    source.Pump(0.1, receiver);
    EXPECT_EQ(receiver.Take(), (std::vector<std::string>{"accel 0.5 -0.25 -1 t 0.01", "touches [2 phase 0 at 30,40 from 30,40 t 0.01 taps 2] all 1 2",
                                   "touches [1 phase 1 at 11,22 from 10,20 t 0.1 taps 1] all 1 2", "orientation 3"}));
    EXPECT_FALSE(source.IsFinished());
    // The dropped finger leaves the set without an event; a finger that ended comes back with a new identity.
    source.Pump(1.0, receiver);
    // The ended touch is still in the full set of its own event. Finger 5 then returns as identity
    // 3, since 2 went to finger 9, and the two spaces in the keyboard text have become one.
    EXPECT_EQ(receiver.Take(), (std::vector<std::string>{"touches [1 phase 3 at 12,23 from 11,22 t 0.25 taps 1] all 1", "keyboard [two words]",
                                   "keyboard done", "touches [3 phase 0 at 1,2 from 1,2 t 0.3 taps 1] all 3"}));
    EXPECT_TRUE(source.IsFinished());
}

TEST(InputTimeline, MalformedLinesNameFileAndLine)
{
    // Each text is paired with its exact message. Equal times are allowed but going back is not; a
    // finger must be up to begin and down for anything else; and nan, inf, overflowing and
    // hexadecimal numbers are refused although C's own number parsing would read them.
    struct
    {
        const char* text;
        const char* error;
    } const cases[] = {
        {"0.1 touch 1 began 1 2 1\nsoon touch 1 ended 1 2 1\n", "t.txt:2: bad time \"soon\""},
        {"-1 accel 0 0 0\n", "t.txt:1: bad time \"-1\""},
        {"nan accel 0 0 0\n", "t.txt:1: bad time \"nan\""},
        {"0.5 accel 0 0 0\n0.4 accel 0 0 0\n", "t.txt:2: time 0.4 is before the previous line's"},
        {"0.5\n", "t.txt:1: missing event after the time"},
        {"0 tuch 1 began 0 0 1\n", "t.txt:1: unknown event \"tuch\""},
        {"0 touch 1 began 0 0\n", "t.txt:1: touch takes <id> <phase> <x> <y> <tap count>"},
        {"0 touch one began 0 0 1\n", "t.txt:1: bad touch id \"one\""},
        {"0 touch 1 begun 0 0 1\n", "t.txt:1: unknown phase \"begun\""},
        {"0 touch 1 began 0 inf 1\n", "t.txt:1: bad location \"0 inf\""},
        {"0 touch 1 began 0 0 -2\n", "t.txt:1: bad tap count \"-2\""},
        {"0 touch 1 began 0 0 1\n0 touch 1 began 0 0 1\n", "t.txt:2: touch 1 is already down"},
        {"0 touch 1 moved 0 0 1\n", "t.txt:1: touch 1 is not down"},
        {"0 touch 1 began 0 0 1\n0 touch 1 ended 0 0 1\n0 touch 1 stationary 0 0 1\n", "t.txt:3: touch 1 is not down"},
        {"0 drop 2\n", "t.txt:1: touch 2 is not down"},
        {"0 drop\n", "t.txt:1: drop takes <id>"},
        {"0 accel 1 2\n", "t.txt:1: accel takes <x> <y> <z>"},
        {"0 accel 1 2 1e999\n", "t.txt:1: bad acceleration \"1e999\""},
        {"0 orientation 7\n", "t.txt:1: bad orientation \"7\", expected 0 to 6"},
        {"0 orientation 1 2\n", "t.txt:1: orientation takes <0..6>"},
        {"0 keyboard\n", "t.txt:1: keyboard takes text <text> or done"},
        {"0 keyboard done now\n", "t.txt:1: keyboard takes text <text> or done"},
        {"0 accel 0x10 0 0\n", "t.txt:1: bad acceleration \"0x10\""},
    };
    for (const auto& c : cases)
    {
        InputTimeline timeline;
        std::string error;
        EXPECT_FALSE(timeline.Parse(c.text, "t.txt", error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        // Holds for the rows whose first line is good as well: the events before the bad line are
        // thrown away too.
        EXPECT_TRUE(timeline.GetEvents().empty()) << "nothing of a bad file is played";
    }
}

TEST(InputTimeline, LoadReadsAFileAndNamesOneThatIsMissing)
{
    // mkstemp writes the name it chose over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/corvid-timeline-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "0 accel 0 0 -1\n0.5 touch 2 began 3 4 1\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    // Closed before Load opens the file by its path.
    close(fd);
    InputTimeline timeline;
    std::string error;
    EXPECT_TRUE(timeline.Load(path, error)) << error;
    EXPECT_EQ(timeline.GetEvents().size(), 2u);
    std::remove(path);
    // The same timeline still holds two events from the first load; the failed load has to empty
    // it.
    EXPECT_FALSE(timeline.Load(path, error));
    EXPECT_EQ(error, std::string(path) + ": cannot be read");
    EXPECT_TRUE(timeline.GetEvents().empty());
}
