/*
 * Runs the X server and the player as child processes and acts on the player's window from
 * outside. Start has to succeed first, since its display name is what the other calls use to reach
 * the server. Waiting is done by polling against a deadline on the steady clock, for an exit, a
 * text in a log or a window. Input and window search go through the xdotool command, while
 * screenshots and the close request use Xlib over a connection opened for that one call.
 */
#include "Tests/Platform/WindowedHost/WindowedHostSupport.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include "Runtime/Utilities/File.h"

namespace
{
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The number of zero bits below a colour mask, so 0xff0000 gives 16. A mask of 0 gives 0 instead
// of looping for ever.
int MaskShift(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}
}

bool VirtualDisplay::Start(int width, int height, std::string& error)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
    {
        error = "no pipe";
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The child inherits the pipe's write end under the same number, so the number can be passed
    // to Xvfb as text for -displayfd.
    const std::string fd = std::to_string(pipeEnds[1]);
    m_Server = fork();
    if (m_Server == 0)
    {
        close(pipeEnds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only if exec failed. _exit leaves without running the test program's exit
        // handlers or flushing its buffers a second time.
        _exit(127);
    }
    // The parent must drop its own copy of the write end, or the read below would never see the
    // end of the pipe when the server dies early.
    close(pipeEnds[1]);
    // The server writes its display number once it takes connections.
    std::string number;
    char c = 0;
    // Blocks until the newline or the end of the pipe: "5" and a newline make the name ":5", and a
    // server that never started leaves the number empty.
    while (read(pipeEnds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipeEnds[0]);
    if (number.empty())
    {
        error = "Xvfb did not start (is the xvfb package installed?)";
        Stop();
        return false;
    }
    m_Name = ":" + number;
    return true;
}

void VirtualDisplay::Stop()
{
    if (m_Server <= 0)
        return;
    kill(m_Server, SIGTERM);
    waitpid(m_Server, nullptr, 0);
    // Forgetting the process makes a second Stop harmless, as when the destructor follows a failed
    // Start or an explicit Stop.
    m_Server = -1;
}

pid_t StartPlayer(const std::vector<std::string>& arguments, const std::string& display, const std::string& log)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    // From here on this is the child, so the changes to DISPLAY and the output don't touch the
    // test program.
    if (display.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", display.c_str(), 1);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(CORVID_PLAYER_COMMAND));
    // execv wants pointers that aren't const. They point into the caller's strings, which stay
    // alive in the child until exec replaces it.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(CORVID_PLAYER_COMMAND, argv.data());
    _exit(127);
}

int WaitForExit(pid_t child, double seconds)
{
    const double end = Now() + seconds;
    int status = 0;
    // With WNOHANG, 0 means the child is still running. A time-out near 0 therefore serves to kill
    // a player left over from a test.
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        if (Now() > end)
        {
            kill(child, SIGKILL);
            // Collects the killed child so that no zombie stays behind.
            waitpid(child, &status, 0);
            return -1;
        }
        Pause(0.02);
    }
    // A child ended by a signal also gives -1; a player that could not be executed gives 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool WaitForText(const std::string& path, const std::string& text, double seconds)
{
    const double end = Now() + seconds;
    // The whole file is read afresh each round. One that doesn't exist yet reads as empty, so
    // waiting may begin before the log is created.
    while (ReadText(path).find(text) == std::string::npos)
    {
        if (Now() > end)
            return false;
        Pause(0.05);
    }
    return true;
}

unsigned long FindWindow(const std::string& display, const std::string& title, double seconds)
{
    const double end = Now() + seconds;
    while (Now() <= end)
    {
        std::string output;
        // The title is put into a regular expression; the anchors keep a longer title that
        // contains it from matching. Of several matches, the first line printed is taken.
        if (RunCommand("DISPLAY=" + display + " xdotool search --onlyvisible --name '^" + title + "$'", output) == 0)
            return std::strtoul(output.c_str(), nullptr, 10);
        Pause(0.1);
    }
    return 0;
}

int RunXdotool(const std::string& display, const std::string& arguments)
{
    std::string output;
    return RunCommand("DISPLAY=" + display + " xdotool " + arguments, output);
}

bool CaptureWindow(const std::string& display, unsigned long window, GUIProbeFrame& frame)
{
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr)
        return false;
    // An X error (the window gone or off the screen) fails the capture, not the test program.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    bool captured = false;
    int left = 0, top = 0;
    Window child = 0;
    // From the screen, as a person sees it, at the window's place.
    if (XGetWindowAttributes(x, window, &attributes) != 0 && XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child) != 0)
    {
        XImage* image = XGetImage(x, DefaultRootWindow(x), left, top, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
        if (image != nullptr)
        {
            frame.width = attributes.width;
            frame.height = attributes.height;
            // Filling with 255 makes the picture opaque, as the loop writes only red, green and
            // blue.
            frame.rgba.assign(size_t(frame.width) * size_t(frame.height) * 4, 255);
            const int shifts[3] = {MaskShift(image->red_mask), MaskShift(image->green_mask), MaskShift(image->blue_mask)};
            for (int y = 0; y < frame.height; ++y)
                for (int x0 = 0; x0 < frame.width; ++x0)
                {
                    const unsigned long pixel = XGetPixel(image, x0, y);
                    uint8_t* out = &frame.rgba[(size_t(y) * size_t(frame.width) + size_t(x0)) * 4];
                    // With a red mask of 0xff0000, pixel 0x123456 gives 0x3412 no part: masked and
                    // shifted by 16 it is 0x12.
                    out[0] = uint8_t((pixel & image->red_mask) >> shifts[0]);
                    out[1] = uint8_t((pixel & image->green_mask) >> shifts[1]);
                    out[2] = uint8_t((pixel & image->blue_mask) >> shifts[2]);
                }
            XDestroyImage(image);
            captured = true;
        }
    }
    XCloseDisplay(x);
    return captured;
}

bool CloseWindow(const std::string& display, unsigned long window)
{
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr)
        return false;
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // The message is addressed to the window itself, and with an empty event mask X delivers it to
    // the client that created the window. True means only that the message was sent; whether the
    // window closes is for the caller to wait for.
    const bool sent = XSendEvent(x, window, False, NoEventMask, &event) != 0;
    XFlush(x);
    XCloseDisplay(x);
    return sent;
}

int CountCapturedFrames(const std::string& folder)
{
    std::set<std::string> names;
    ListDirectory(folder, names);
    int count = 0;
    // The name is searched for anywhere, with no check of digits or extension, so the folder
    // should hold nothing else with "frame-" in its name.
    for (const std::string& name : names)
        if (name.find("frame-") != std::string::npos)
            ++count;
    return count;
}
