/*
 * Turns command-line arguments into a PlayerOptions and then carries those settings into the
 * platform layers. Parsing fills the struct and checks what the text alone can show; applying
 * comes second, because it touches the file system and global settings. Both stop at the first
 * failure with a message, and whatever was stored or set before it stays so. Options about the run
 * itself, such as the frame count, the input timeline and help, are not read by the applying step.
 */
#include "Platform/PlayerOptions.h"
#include "Kits/Audio/AudioKitSettings.h"
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include "Platform/PlatformDeviceSettings.h"
#include "Platform/PlatformFolders.h"
#include "Platform/PlatformGLContext.h"
#include "Platform/PlatformSystem.h"
#include "Platform/HostApplication.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"

namespace
{
    // The whole text must be one number in range. from_chars ignores the locale and takes no
    // leading space or plus sign, and the end check refuses trailing text such as "12x". The value
    // is written only on success, so a refused number leaves the default in place.
    bool ParseInt(const std::string& text, int minimum, int maximum, int& value)
    {
        int parsed = 0;
        const char* end = text.data() + text.size();
        const auto result = std::from_chars(text.data(), end, parsed);
        if (text.empty() || result.ec != std::errc() || result.ptr != end || parsed < minimum || parsed > maximum)
            return false;
        value = parsed;
        return true;
    }

    bool ParseRate(const std::string& text, float& rate)
    {
        float parsed = 0.0F;
        const char* end = text.data() + text.size();
        const auto result = std::from_chars(text.data(), end, parsed);
        // Written as a negated range test so that NaN, which from_chars can parse from "nan", is
        // refused: its comparisons are false. Infinity fails the upper bound.
        if (result.ec != std::errc() || result.ptr != end || !(parsed >= 0.1F && parsed <= 1000.0F))
            return false;
        rate = parsed;
        return true;
    }

    // Keeps empty parts so that the caller can refuse them: "en,,de" gives three parts with an
    // empty one in the middle, and empty text gives one empty part.
    std::vector<std::string> SplitCommas(const std::string& text)
    {
        std::vector<std::string> parts;
        size_t start = 0;
        // The bound includes the size itself: after the comma in "en," start equals the size, and
        // the last, empty part is still added.
        while (start <= text.size())
        {
            const size_t comma = text.find(',', start);
            const size_t end = comma == std::string::npos ? text.size() : comma;
            parts.push_back(text.substr(start, end - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        return parts;
    }

    bool IsFolder(const std::string& path)
    {
        struct stat info;
        // stat follows symbolic links, so a link to a folder counts; a path that cannot be
        // examined does not.
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
}

// Returns a literal, which the caller must not free. The defaults quoted in it are plain text, so
// a default changed in the code has to be changed here too.
const char* PlayerOptionsUsage()
{
    return "usage: CorvidPlayer [options]\n"
           "  --bundle DIR          the application bundle (holds Data/); default: the executable's folder\n"
           "  --home DIR            the user's sandbox (Library, Documents); default: $CORVID_HOME or ~/.corvid\n"
           "  --frames N            stop after N frames; default: run until the game quits\n"
           "  --virtual-clock       frames advance a virtual clock instead of waiting for real time\n"
           "  --input FILE          play touches, tilt and orientation from an input timeline\n"
           "  --capture DIR         write every presented frame there as PNG\n"
           "  --audio-output KIND   none, sdl for the speakers, or wav:FILE to write the mixed sound to a 32-bit\n"
           "                        float WAV file (default: none, sdl with --window)\n"
           "  --language LIST       preferred languages, comma-separated (default: en)\n"
           "  --reachability KIND   none, wifi or carrier (default: wifi)\n"
           "  --system-version V    the system version the game sees (default: 5.0)\n"
           "  --machine NAME        the device's machine name (default: iPhone4,1)\n"
           "  --gles-api N          the highest GL ES API to try: 2, 1, or 0 for none (default: 2)\n"
           "  --services FILE       the game service, dialog, analytics and ad answers (default: Data/services.cfg)\n"
           "  --window              play in a window: the mouse touches, arrows or WASD (or a pad) tilt,\n"
           "                        Esc pauses, F11 toggles fullscreen (default: headless)\n"
           "  --tilt-rate R         per second, how fast held tilt keys ease the tilt (default: 8)\n";
}

// Reads the arguments once, from left to right, so a repeated option replaces its earlier value
// and options that are not named keep what the struct already held. The list must begin after the
// program name, because its first element is already taken as an option.
bool ParsePlayerOptions(const std::vector<std::string>& arguments, PlayerOptions& options, std::string& error)
{
    // Remembers an explicit choice of sound, so that "--audio-output none" holds with --window in
    // whichever order the two are given. Only without such a choice does a window switch the
    // output to "sdl".
    bool audioNamed = false;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& name = arguments[i];
        if (name == "--help" || name == "-h")
        {
            // Parsing goes on after help, so a bad option later in the line still fails.
            options.help = true;
            continue;
        }
        if (name == "--virtual-clock")
        {
            options.virtualClock = true;
            continue;
        }
        if (name == "--window")
        {
            options.window = true;
            continue;
        }
        // An option with a value needs both an entry here and a branch below: without the entry it
        // is reported as unknown, and without the branch its value would be silently dropped.
        const bool takesValue = name == "--bundle" || name == "--home" || name == "--frames" || name == "--input" || name == "--capture"
            || name == "--audio-output" || name == "--language" || name == "--reachability" || name == "--system-version" || name == "--machine" || name == "--gles-api" || name == "--services"
            || name == "--tilt-rate";
        if (!takesValue)
        {
            error = "unknown option '" + name + "'";
            return false;
        }
        // The next argument is taken as the value whatever it looks like: in "--home --window" the
        // home folder becomes "--window". Only a missing or empty one is refused.
        if (i + 1 >= arguments.size() || arguments[i + 1].empty())
        {
            error = "option " + name + " needs a value";
            return false;
        }
        // Steps past the value, so the loop does not read it as an option.
        const std::string& value = arguments[++i];
        if (name == "--bundle")
            options.bundleFolder = value;
        else if (name == "--home")
            options.homeFolder = value;
        else if (name == "--input")
            options.inputTimeline = value;
        else if (name == "--capture")
            options.captureFolder = value;
        else if (name == "--audio-output")
        {
            // The file name is taken as it stands: nothing expands it.
            options.audioWavFile.clear();
            // The file name was cleared first, so a later "none" or "sdl" leaves no name behind
            // from an earlier "wav:FILE". A bare "wav:" is four characters long and fails the size
            // test.
            if (value == "none" || value == "sdl")
                options.audioOutput = value;
            else if (value.rfind("wav:", 0) == 0 && value.size() > 4)
            {
                options.audioWavFile = value.substr(4);
                options.audioOutput = "wav";
            }
            else
            {
                error = "option --audio-output takes none, sdl or wav:FILE, not '" + value + "'";
                return false;
            }
            audioNamed = true;
        }
        else if (name == "--system-version")
            options.systemVersion = value;
        else if (name == "--machine")
            options.machine = value;
        else if (name == "--services")
            options.servicesFile = value;
        else if (name == "--frames" && !ParseInt(value, 1, 1 << 30, options.frames))
        {
            // The number is parsed in the condition itself. A valid one is already stored and
            // makes the condition false; control then runs on through the remaining names, none of
            // which match. Zero is refused here, so running without a limit comes from leaving the
            // option out.
            error = "option --frames takes a positive frame count, not '" + value + "'";
            return false;
        }
        else if (name == "--gles-api" && !ParseInt(value, 0, 2, options.highestGLESAPI))
        {
            error = "option --gles-api takes 2, 1 or 0, not '" + value + "'";
            return false;
        }
        else if (name == "--tilt-rate" && !ParseRate(value, options.tiltRate))
        {
            error = "option --tilt-rate takes a rate per second from 0.1 to 1000, not '" + value + "'";
            return false;
        }
        else if (name == "--language")
        {
            // One empty entry refuses the whole list, so a trailing comma as in "en," is an error.
            options.languages = SplitCommas(value);
            for (const std::string& language : options.languages)
                if (language.empty())
                {
                    error = "option --language has an empty language in '" + value + "'";
                    return false;
                }
        }
        else if (name == "--reachability")
        {
            if (value != "none" && value != "wifi" && value != "carrier")
            {
                error = "option --reachability takes none, wifi or carrier, not '" + value + "'";
                return false;
            }
            options.reachability = value;
        }
    }
    // A window has speakers in front of it.
    if (options.window && !audioNamed)
        options.audioOutput = "sdl";
    return true;
}

// Empty strings mean "not given" and leave the platform's own setting alone. The folders come
// first and the sound output last, so a failure there leaves the earlier settings applied.
bool ApplyPlayerOptions(const PlayerOptions& options, std::string& error)
{
    if (!options.bundleFolder.empty())
    {
        // The bundle has to exist already, unlike the capture folder, which is made when missing.
        if (!IsFolder(options.bundleFolder))
        {
            error = "bundle folder '" + options.bundleFolder + "' does not exist";
            return false;
        }
        PlatformSetBundleFolder(options.bundleFolder);
    }
    // Handed on without a check that the folder exists.
    if (!options.homeFolder.empty())
        PlatformSetHomeFolder(options.homeFolder);
    if (!options.captureFolder.empty())
    {
        // mkdir makes only the last folder of the path, so a missing parent is a failure; so is a
        // plain file of that name.
        if (!IsFolder(options.captureFolder) && mkdir(options.captureFolder.c_str(), 0755) != 0)
        {
            error = "capture folder '" + options.captureFolder + "' cannot be made";
            return false;
        }
        PlatformGLContext::SetCaptureFolder(options.captureFolder);
    }
    if (!options.languages.empty())
        PlatformSetPreferredLanguages(options.languages);
    // Empty text matches no branch and leaves the flags as they are. A carrier connection is
    // reachable as well, so it sets both flags.
    if (options.reachability == "none")
        PlatformSetReachabilityFlags(true, 0);
    else if (options.reachability == "wifi")
        PlatformSetReachabilityFlags(true, kPlatformReachable);
    else if (options.reachability == "carrier")
        PlatformSetReachabilityFlags(true, kPlatformReachable | kPlatformCarrierDataNetwork);
    if (!options.systemVersion.empty())
        PlatformSetSystemVersion(options.systemVersion);
    // Has to come before the screen lookup below, which asks for the machine name. Without the
    // option, that lookup still gets a name from the environment or the default.
    if (!options.machine.empty())
        PlatformSetMachineName(options.machine);
    // The screen follows the machine, before anything reads either.
    const DeviceScreen screen = DeviceScreenForGeneration(DeviceGenerationForMachineName(PlatformGetMachineName()));
    HostSetScreenBounds(screen.width, screen.height);
    PlatformSetScreenScale(screen.scale);
    PlatformGLContext::SetHighestAPI(options.highestGLESAPI);
    if (options.audioOutput == "wav")
    {
        // Made (or truncated) here, so a bad name fails before start-up; never read.
        const int file = open(options.audioWavFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // Opening with O_TRUNC has already emptied an existing file by this point, even if nothing
        // is mixed later.
        if (file < 0)
        {
            error = "audio output file '" + options.audioWavFile + "' cannot be made: " + strerror(errno);
            return false;
        }
        // The descriptor served only to create the file; the settings carry its path.
        close(file);
        // Reads the current settings, changes the output fields and writes them back, so the other
        // audio settings survive. With "none" neither branch runs and the kit keeps the output it
        // had.
        Audio::KitSettings audio = Audio::GetKitSettings();
        audio.output = Audio::OutputKind::WavWriter;
        audio.wavPath = options.audioWavFile;
        Audio::SetKitSettings(audio);
    }
    else if (options.audioOutput == "sdl")
    {
        Audio::KitSettings audio = Audio::GetKitSettings();
        audio.output = Audio::OutputKind::SDL;
        Audio::SetKitSettings(audio);
    }
    return true;
}
