#pragma once
#include <sys/types.h>
#include <string>
#include <vector>
#include "Tests/Tools/ContentBuilder/GL/GUIProbeFrame.h"

// A virtual X server of the test's own, the player run in it as a child process, and
// the X requests a person's desktop would make: finding, shooting and closing a window.
class VirtualDisplay
{
public:
    ~VirtualDisplay() { Stop(); }
    // False with the reason in error.
    bool Start(int width, int height, std::string& error);
    void Stop();
    // ":N", for DISPLAY.
    const std::string& GetName() const { return m_Name; }

private:
    pid_t m_Server = -1;
    std::string m_Name;
};

// The player with the arguments, its output to the log; DISPLAY as given (unset when empty).
pid_t StartPlayer(const std::vector<std::string>& arguments, const std::string& display, const std::string& log);
// The exit status, or -1 after the child was killed at the time-out.
int WaitForExit(pid_t child, double seconds);
// Polls the file until it holds the text.
bool WaitForText(const std::string& path, const std::string& text, double seconds);
std::string ReadText(const std::string& path);

// The visible window titled exactly so, 0 when none showed in time.
unsigned long FindWindow(const std::string& display, const std::string& title, double seconds);
// Runs xdotool with the arguments on the display; its exit status.
int RunXdotool(const std::string& display, const std::string& arguments);
// The window's pixels as the X server shows them (an X screenshot).
bool CaptureWindow(const std::string& display, unsigned long window, GUIProbeFrame& frame);
// Asks the window to close as a window manager does.
bool CloseWindow(const std::string& display, unsigned long window);
// Files in the folder named frame-NNNNN.png.
int CountCapturedFrames(const std::string& folder);
