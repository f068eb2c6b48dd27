/*
 * Turns the text of an animation clip into an AnimationClipDescription, stopping at the first
 * problem. Reading checks the file's kind and size, parsing splits the text into lines of tokens,
 * and ClipParser handles these in order, choosing a handler by the first word. What one line
 * passes to the next is the clip itself: a key joins the last track and slopes join the last key,
 * so the order of lines matters. After a failure the clip holds whatever was accepted before it.
 */
#include "Tools/ContentBuilder/AnimationClipDescription.h"
#include <sys/stat.h>
#include <cctype>
#include <limits>
#include "Runtime/Utilities/File.h"

namespace
{
typedef AnimationClipDescription Clip;

// Counts bytes, as std::string does. The message in Track spells out 255, so the two have to
// change together.
const size_t kMaxAttributeLength = 255;

// Keywords and numbers must be words; a string token is refused there even if its text reads as a
// number.
bool IsWord(const ContentToken& token)
{
    return token.kind == kTokenWord;
}

// Used for a track's path, class and attribute, which may be written either way. Track accepts an
// empty path but refuses an empty class or attribute.
bool IsPlain(const ContentToken& token)
{
    return token.kind == kTokenWord || token.kind == kTokenString;
}

bool IsIdentifier(const std::string& name)
{
    // The casts matter because the cctype functions are undefined for negative values, which a
    // plain char can hold for bytes above 127.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// The expected form quoted when a key has the wrong number of tokens; its number count has to
// agree with AnimationTrackWidth.
const char* TrackForm(Clip::TrackKind kind)
{
    switch (kind)
    {
        case Clip::kRotation: return "key TIME X Y Z W";
        case Clip::kFloat: return "key TIME VALUE";
        default: return "key TIME X Y Z";
    }
}

class ClipParser
{
public:
    ClipParser(const std::string& file, Clip& clip, ContentError& error) : m_File(file), m_Clip(clip), m_Error(error) {}

    bool Line(const ContentLine& line)
    {
        // Set before anything can fail, because Fail, Track and Event all take the line number
        // from here.
        m_Line = line.number;
        const std::vector<ContentToken>& tokens = line.tokens;
        // Reads the first token without a size check, so every line handed in must hold at least
        // one.
        if (!IsWord(tokens[0]))
            return Fail("a line starts with a keyword");
        const std::string& keyword = tokens[0].text;
        if (keyword == "wrap")
            return Wrap(tokens);
        if (keyword == "samplerate")
            return SampleRate(tokens);
        if (keyword == "compressed")
            return Compressed(tokens);
        if (keyword == "bounds")
            return Bounds(tokens);
        if (keyword == "rotation" || keyword == "position" || keyword == "scale" || keyword == "float")
            return Track(tokens);
        if (keyword == "key")
            return Key(tokens);
        if (keyword == "slopes")
            return Slopes(tokens);
        if (keyword == "event")
            return Event(tokens);
        return Fail("unknown line '" + keyword + "'; the lines: wrap samplerate compressed bounds rotation position scale float key slopes event");
    }

private:
    // Returns false in every case, so a handler can record the error and leave in one statement.
    bool Fail(const std::string& message)
    {
        m_Error = {m_File, m_Line, message};
        return false;
    }

    bool Wrap(const std::vector<ContentToken>& tokens)
    {
        long long mode;
        // The tests run left to right, so mode is compared only after it has been parsed. A
        // repeated wrap line is not an error; the later one wins, as with samplerate, compressed
        // and bounds.
        if (tokens.size() != 2 || !IsWord(tokens[1]) || !ParseContentInteger(tokens[1].text, mode) || !(mode == 0 || mode == 1 || mode == 2 || mode == 4 || mode == 8))
            return Fail("wrap takes 0, 1, 2, 4 or 8");
        m_Clip.wrapMode = int32_t(mode);
        return true;
    }

    bool SampleRate(const std::vector<ContentToken>& tokens)
    {
        float rate;
        // Written as a negated comparison so that a NaN would be refused along with zero and
        // negative rates.
        if (tokens.size() != 2 || !IsWord(tokens[1]) || !ParseContentFloat32(tokens[1].text, rate) || !(rate > 0.0F))
            return Fail("samplerate takes a finite positive number");
        m_Clip.sampleRate = rate;
        return true;
    }

    bool Compressed(const std::vector<ContentToken>& tokens)
    {
        if (tokens.size() != 2 || !IsWord(tokens[1]) || !ParseContentBool(tokens[1].text, m_Clip.compressed))
            return Fail("compressed takes true or false");
        return true;
    }

    bool Bounds(const std::vector<ContentToken>& tokens)
    {
        if (tokens.size() != 7)
            return Fail("expected: bounds CX CY CZ EX EY EZ");
        for (size_t i = 0; i < 6; ++i)
            if (!IsWord(tokens[i + 1]) || !ParseContentFloat32(tokens[i + 1].text, m_Clip.bounds[i]))
                return Fail("'" + tokens[i + 1].text + "' is not a number");
        return true;
    }

    bool Track(const std::vector<ContentToken>& tokens)
    {
        const std::string& keyword = tokens[0].text;
        Clip::Track track;
        track.line = m_Line;
        // Line sends only four keywords here, so what is left after the first three is float.
        track.kind = keyword == "rotation" ? Clip::kRotation : keyword == "position" ? Clip::kPosition : keyword == "scale" ? Clip::kScale : Clip::kFloat;
        if (track.kind == Clip::kFloat)
        {
            if (tokens.size() != 4 || !IsPlain(tokens[1]) || !IsPlain(tokens[2]) || !IsPlain(tokens[3]))
                return Fail("expected: float PATH CLASS ATTRIBUTE");
            track.className = tokens[2].text;
            track.attribute = tokens[3].text;
            if (track.className.empty())
                return Fail("a float track names its class");
            if (track.attribute.empty() || track.attribute.size() > kMaxAttributeLength)
                return Fail("an attribute is 1 to 255 characters");
        }
        else if (tokens.size() != 2 || !IsPlain(tokens[1]))
            return Fail("expected: " + keyword + " PATH");
        // Both branches above have made sure that tokens[1] exists. The track starts without keys,
        // and the key lines that follow fill it until the next track line.
        track.path = tokens[1].text;
        m_Clip.tracks.push_back(track);
        return true;
    }

    // Numbers for count floats from tokens[first]; step only where allowed.
    bool Numbers(const std::vector<ContentToken>& tokens, size_t first, int count, float* out, bool allowStep)
    {
        // The caller has already checked the token count, so tokens[first + count - 1] exists, and
        // out must have room for count floats.
        for (int i = 0; i < count; ++i)
        {
            const ContentToken& token = tokens[first + size_t(i)];
            if (allowStep && IsWord(token) && token.text == "step")
                out[i] = std::numeric_limits<float>::infinity();
            else if (!IsWord(token) || !ParseContentFloat32(token.text, out[i]))
                return Fail("'" + token.text + "' is not a number" + (allowStep ? " or step" : ""));
        }
        return true;
    }

    bool Key(const std::vector<ContentToken>& tokens)
    {
        if (m_Clip.tracks.empty())
            return Fail("a key follows a track line");
        Clip::Track& track = m_Clip.tracks.back();
        const int width = AnimationTrackWidth(track.kind);
        // Two more than the width, for the keyword and the time: a rotation key has 6 tokens, a
        // position key 5 and a float key 3.
        if (tokens.size() != size_t(width) + 2)
            return Fail(std::string("expected: ") + TrackForm(track.kind));
        Clip::Key key;
        if (!IsWord(tokens[1]) || !ParseContentFloat32(tokens[1].text, key.time))
            return Fail("a key time is a finite number, not '" + tokens[1].text + "'");
        // Refuses equal times as well as falling ones. The comparison is between floats, so
        // 1.00000001 after 1 fails too: both round to the same value.
        if (!track.keys.empty() && !(key.time > track.keys.back().time))
            return Fail("a key time follows the one before: " + tokens[1].text + " after " + std::to_string(track.keys.back().time));
        if (!Numbers(tokens, 2, width, key.value, false))
            return false;
        // Added only once every number has parsed, so a track never holds half a key. Values
        // beyond the track's width stay 0.
        track.keys.push_back(key);
        return true;
    }

    bool Slopes(const std::vector<ContentToken>& tokens)
    {
        if (m_Clip.tracks.empty() || m_Clip.tracks.back().keys.empty())
            return Fail("slopes follow a key line");
        Clip::Track& track = m_Clip.tracks.back();
        Clip::Key& key = track.keys.back();
        const int width = AnimationTrackWidth(track.kind);
        // Slopes always go to the newest key, so a second slopes line before the next key would
        // overwrite the first.
        if (key.hasSlopes)
            return Fail("the key has its slopes already");
        // In slopes, out slopes and the keyword: 9 tokens for rotation, 7 for position or scale, 3
        // for float.
        if (tokens.size() != size_t(2 * width) + 1)
            return Fail("expected: slopes with " + std::to_string(width) + " in and " + std::to_string(width) + " out numbers");
        // For a position track the in slopes are tokens 1 to 3 and the out slopes tokens 4 to 6.
        // Only here may a number be given as step.
        if (!Numbers(tokens, 1, width, key.inSlope, true) || !Numbers(tokens, 1 + size_t(width), width, key.outSlope, true))
            return false;
        key.hasSlopes = true;
        return true;
    }

    // Events belong to the clip and not to a track, so they may stand anywhere among the lines.
    // They keep the order of the file; their times are not compared.
    bool Event(const std::vector<ContentToken>& tokens)
    {
        if (tokens.size() < 3 || tokens.size() > 4)
            return Fail("expected: event TIME FUNCTION [ARGUMENT]");
        Clip::Event event;
        event.line = m_Line;
        if (!IsWord(tokens[1]) || !ParseContentFloat32(tokens[1].text, event.time))
            return Fail("an event time is a finite number, not '" + tokens[1].text + "'");
        if (!IsWord(tokens[2]) || !IsIdentifier(tokens[2].text))
            return Fail("'" + tokens[2].text + "' is not a function name");
        event.function = tokens[2].text;
        if (tokens.size() == 4)
        {
            const ContentToken& argument = tokens[3];
            long long whole;
            // The token's kind is tested before its text, so a string such as "5" becomes data and
            // not the int parameter. Whole numbers are tried before floats, since a float parse
            // would accept them too.
            if (argument.kind == kTokenString)
                event.data = argument.text;
            else if (IsWord(argument) && ParseContentInteger(argument.text, whole))
            {
                // A whole number outside the range is an error instead of becoming a float:
                // 2147483648 is refused, 2147483647 is kept.
                if (whole < INT32_MIN || whole > INT32_MAX)
                    return Fail("the whole number " + argument.text + " does not fit 32 bits");
                event.intParameter = int32_t(whole);
            }
            else if (!IsWord(argument) || !ParseContentFloat32(argument.text, event.floatParameter))
                return Fail("an event's argument is a number or \"text\", not '" + argument.text + "'");
        }
        m_Clip.events.push_back(event);
        return true;
    }

    // The parser holds references only, so the file name, clip and error have to outlive it.
    const std::string& m_File;
    Clip& m_Clip;
    ContentError& m_Error;
    int m_Line = 0;
};
}

// Decides how many of a key's four value and slope entries are in use, and with that the token
// counts that Key and Slopes demand.
int AnimationTrackWidth(AnimationClipDescription::TrackKind kind)
{
    return kind == Clip::kRotation ? 4 : kind == Clip::kFloat ? 1 : 3;
}

bool ParseAnimationClipDescription(const std::string& file, const std::string& text, AnimationClipDescription& clip, ContentError& error)
{
    // Starts from the defaults, so a clip passed in a second time keeps no tracks, events or
    // settings from before.
    clip = AnimationClipDescription();
    std::vector<ContentLine> lines;
    if (!SplitContentLines(file, text, lines, error))
        return false;
    ClipParser parser(file, clip, error);
    for (const ContentLine& line : lines)
        if (!parser.Line(line))
            return false;
    return true;
}

bool ReadAnimationClipDescription(const std::string& path, const std::string& shown, AnimationClipDescription& clip, ContentError& error)
{
    struct stat info;
    // A folder or other non-regular file gets the same message as a missing one.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        error = {shown, 0, "no file '" + shown + "'"};
        return false;
    }
    // Checked before the read so that an oversized file is never brought into memory. A file of
    // exactly the limit passes, and the message's 16 MB has to follow the constant.
    if (uint64_t(info.st_size) > kMaxAnimationClipFileBytes)
    {
        error = {shown, 0, shown + " is larger than 16 MB"};
        return false;
    }
    std::string text;
    if (!ReadFileToString(path, text))
    {
        error = {shown, 0, "cannot read '" + shown + "'"};
        return false;
    }
    return ParseAnimationClipDescription(path, text, clip, error);
}
