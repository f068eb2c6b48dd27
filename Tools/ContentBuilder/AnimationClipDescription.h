#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Tools/ContentBuilder/ContentText.h"

// An animation clip's source (".anim" text), read before any engine object is made:
//   wrap N                  the clip's wrap mode: 0, 1, 2, 4 or 8 (default 0)
//   samplerate N            a finite positive number (default 60)
//   compressed true|false   (default false)
//   bounds CX CY CZ EX EY EZ  centre and extent (default all 0)
//   rotation PATH | position PATH | scale PATH | float PATH CLASS ATTRIBUTE
//                           a track, CLASS a native class or a script of the game module
//     key TIME VALUE...     the track's width of numbers (rotation x y z w, 3, 3, 1),
//                           in strictly rising time
//     slopes IN... OUT...   the key above's slopes, each of the track's width; `step`
//                           is +infinity; keys without them get smooth slopes
//   event TIME FUNCTION [ARGUMENT]
//                           a whole number sets the int parameter, another number the
//                           float one, "text" the data
struct AnimationClipDescription
{
    enum TrackKind { kRotation, kPosition, kScale, kFloat };

    struct Key
    {
        float time = 0.0F;
        float value[4] = {};
        float inSlope[4] = {};
        float outSlope[4] = {};
        bool hasSlopes = false;
    };

    struct Track
    {
        TrackKind kind = kPosition;
        std::string path;
        std::string className;
        std::string attribute;
        std::vector<Key> keys;
        int line = 0;
    };

    struct Event
    {
        float time = 0.0F;
        std::string function;
        std::string data;
        float floatParameter = 0.0F;
        int32_t intParameter = 0;
        int line = 0;
    };

    int32_t wrapMode = 0;
    float sampleRate = 60.0F;
    bool compressed = false;
    float bounds[6] = {};
    std::vector<Track> tracks;
    std::vector<Event> events;
};

// The numbers of one key of the track kind.
int AnimationTrackWidth(AnimationClipDescription::TrackKind kind);

// Files above this are refused before they are read.
const uint64_t kMaxAnimationClipFileBytes = 16ull * 1024 * 1024;

// False with the first problem, naming file and line.
bool ParseAnimationClipDescription(const std::string& file, const std::string& text, AnimationClipDescription& clip, ContentError& error);
// As the parse, from the file at path (the lines' errors name it). A file missing, too
// large or unreadable is an error at line 0 whose message names it as shown.
bool ReadAnimationClipDescription(const std::string& path, const std::string& shown, AnimationClipDescription& clip, ContentError& error);
