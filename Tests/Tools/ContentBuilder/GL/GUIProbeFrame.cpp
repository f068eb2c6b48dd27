/*
 * Builds a probe's content in a temporary folder, runs the player on it as a child process and
 * decodes the captured PNG frames for the tests. PlayGUIProbe makes the folder and hands it to
 * PlayIn, which calls BuildGUIProbeBundle, starts the player and reads the requested frames,
 * stopping at the first failure. The folder is removed whatever the result. Both commands run
 * through RunCommand, which appends to the caller's string, so the builder's text comes before the
 * player's.
 */
#include "Tests/Tools/ContentBuilder/GL/GUIProbeFrame.h"
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/Utilities/File.h"

bool ReadCapturedFrame(const std::string& path, GUIProbeFrame& frame)
{
    png_image image;
    // libpng's simplified API needs a zeroed struct with its version set before the read begins.
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The format must be set before PNG_IMAGE_SIZE, which depends on it; RGBA gives the four bytes
    // per pixel that GUIProbeFrame::At steps by.
    image.format = PNG_FORMAT_RGBA;
    frame.width = int(image.width);
    frame.height = int(image.height);
    frame.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows. The size is already set if this fails, so go by
    // the return value.
    return png_image_finish_read(&image, nullptr, frame.rgba.data(), 0, nullptr) != 0;
}

int RunCommand(const std::string& command, std::string& output)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    size_t read = 0;
    // Reads to end of file before pclose, so that the child can finish writing.
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    const int status = pclose(pipe);
    // A child ended by a signal has no exit status and yields -1, which callers treat like any
    // nonzero status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace
{
bool WriteText(const std::string& path, const std::string& text)
{
    return WriteBytesToFile(text.data(), int(text.size()), path);
}

// The game's manifest without its scripts, levels and assets, then the probe's, in landscape.
std::string ProbeManifest(const std::string& manifest, const GUIProbeRun& run)
{
    std::string ours;
    size_t start = 0;
    while (start < manifest.size())
    {
        size_t end = manifest.find('\n', start);
        // Steps past the newline so that each kept line carries its own; a last line without one
        // runs to the end of the text.
        end = end == std::string::npos ? manifest.size() : end + 1;
        const std::string line = manifest.substr(start, end - start);
        // rfind with position 0 matches only at the line's start, so an indented line is dropped.
        if (line.rfind("module ", 0) == 0 || line.rfind("setting ", 0) == 0 || line.rfind("resource ", 0) == 0)
            ours += line;
        start = end;
    }
    return ours + "source Scripts/" + run.script + "\nlevel Scenes/" + run.scene + "\nsetting defaultScreenOrientation 3\n";
}

}

::testing::AssertionResult BuildGUIProbeBundle(const std::string& folder, const GUIProbeRun& run, std::string& output)
{
    const std::string content = folder + "/content";
    CreateDirectory(content);
    CreateDirectory(content + "/Scripts");
    CreateDirectory(content + "/Scenes");
    // symlink fails if the name exists, so the folder must not already hold content from an
    // earlier build.
    if (symlink(CORVID_CONTENT_DIR "/Resources", (content + "/Resources").c_str()) != 0)
        return ::testing::AssertionFailure() << "no link to the game's resources";
    std::string manifest, script, scene;
    if (!ReadFileToString(CORVID_CONTENT_DIR "/game.manifest", manifest) || !ReadFileToString(CORVID_GUI_FRAME_DIR "/" + run.script, script)
        || !ReadFileToString(CORVID_GUI_FRAME_DIR "/" + run.scene, scene))
        return ::testing::AssertionFailure() << "the manifest, " << run.script << " or " << run.scene << " is missing";
    if (!WriteText(content + "/game.manifest", ProbeManifest(manifest, run)) || !WriteText(content + "/Scripts/" + run.script, script)
        || !WriteText(content + "/Scenes/" + run.scene, scene))
        return ::testing::AssertionFailure() << "the probe's content could not be written";
    const std::string bundle = folder + "/bundle";
    CreateDirectory(bundle);
    if (RunCommand(std::string(CORVID_BUILD_CONTENT_COMMAND) + " " + content + "/game.manifest " + bundle + "/Data --engine-module " CORVID_ENGINE_MODULE, output) != 0)
        return ::testing::AssertionFailure() << output;
    return ::testing::AssertionSuccess();
}

namespace
{
::testing::AssertionResult PlayIn(const std::string& folder, const GUIProbeRun& run, const std::vector<int>& numbers, std::vector<GUIProbeFrame>& frames, std::string& output)
{
    if (::testing::AssertionResult built = BuildGUIProbeBundle(folder, run, output); !built)
        return built;
    const std::string bundle = folder + "/bundle";
    std::string input;
    if (!run.timeline.empty())
    {
        if (!WriteText(folder + "/input.timeline", run.timeline))
            return ::testing::AssertionFailure() << "the timeline could not be written";
        input = " --input " + folder + "/input.timeline";
    }
    const std::string frameCount = std::to_string(run.frames);
    // The default home goes away with the temporary folder, while one given by the run outlives
    // it.
    const std::string home = run.home.empty() ? bundle + "/home" : run.home;
    if (RunCommand(std::string(CORVID_PLAYER_COMMAND) + " --bundle " + bundle + " --home " + home + " --gles-api " + std::to_string(run.api)
                + " --virtual-clock --frames " + frameCount + input
                + " --capture " + folder + "/frames",
            output)
        != 0)
        return ::testing::AssertionFailure() << output;
    // Drops what the caller's vector held; after a failed read the later entries stay empty.
    frames.assign(numbers.size(), GUIProbeFrame());
    for (size_t i = 0; i < numbers.size(); ++i)
    {
        char name[32];
        // Numbers are padded to five digits: frame 3 is read from /frames/frame-00003.png.
        snprintf(name, sizeof(name), "/frames/frame-%05d.png", numbers[i]);
        if (!ReadCapturedFrame(folder + name, frames[i]))
            return ::testing::AssertionFailure() << "no frame " << numbers[i] << " captured\n" << output;
    }
    return ::testing::AssertionSuccess();
}
}

::testing::AssertionResult PlayGUIProbe(const GUIProbeRun& run, const std::vector<int>& numbers, std::vector<GUIProbeFrame>& frames, std::string& output)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/corvid-gui-frame-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return ::testing::AssertionFailure() << "no temporary folder";
    const std::string folder = pattern;
    ::testing::AssertionResult result = PlayIn(folder, run, numbers, frames, output);
    // The frames are already decoded into memory, so nothing in the folder is needed any more.
    RemovePathRecursive(folder);
    return result;
}

::testing::AssertionResult PlayGUIProbe(const GUIProbeRun& run, GUIProbeFrame& frame, std::string& output)
{
    std::vector<GUIProbeFrame> frames;
    ::testing::AssertionResult result = PlayGUIProbe(run, {run.frames}, frames, output);
    // After a failed build or play the vector may be empty, so the first element is read only on
    // success and the caller's frame is otherwise left alone.
    if (result)
        frame = frames[0];
    return result;
}

bool IsNear(const GUIProbePixel& a, const GUIProbePixel& b, int tolerance)
{
    // Each channel must be within the tolerance by itself, limits included: with 6, a red of 74
    // accepts 68 to 80.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

::testing::AssertionResult IsPixel(const GUIProbePixel& got, const GUIProbePixel& want, int tolerance)
{
    if (IsNear(got, want, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.r << ", " << got.g << ", " << got.b << ") instead of (" << want.r << ", " << want.g << ", " << want.b
                                         << ")";
}
