/*
 * Checks a clip's time range, its stored form, its reference remapping and the notices it sends to
 * animation states. The storage tests write a clip's fields to bytes, sometimes alter them, read
 * them into a second clip and compare the two. Compression affects rotation tracks alone, so those
 * are compared within a tolerance and the remaining fields exactly. Clips report to states through
 * one callback shared by the whole class, which a test must install and then clear again.
 */
#include "AnimationTestSupport.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Serialize/TypeTreeForClass.h"
#include "Support/LogCapture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using testing::HasSubstr;

namespace
{
const Quaternionf kIdentity(0, 0, 0, 1);

// Leaves the other event fields at their defaults, which the byte-for-byte test expects to be
// stored as zeros and an empty string.
AnimationEvent Event(float time, const char* function)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    return event;
}

// A clip with every kind of track and event field set.
void Fill(AnimationClip& clip)
{
    // 0.36 + 0.64 = 1, so this is a unit quaternion and a compressed copy can be compared with it
    // by dot product.
    const Quaternionf turn(0.0F, 0.6F, 0.0F, 0.8F);
    clip.GetRotationCurves().push_back(RotationTrack("hips", {RotationKey(0.5F, kIdentity), RotationKey(1.0F, turn)}));
    clip.GetRotationCurves().push_back(RotationTrack("hips/spine", {RotationKey(0.5F, turn), RotationKey(2.0F, kIdentity)}));
    clip.GetPositionCurves().push_back(VectorTrack("hips", {{0.5F, Vector3f(1, 2, 3)}, {2.0F, Vector3f(4, 5, 6)}}));
    clip.GetScaleCurves().push_back(VectorTrack("", {{1.0F, Vector3f(1, 1, 1)}}));
    FloatCurve alpha;
    alpha.path = "hips/mesh";
    alpha.attribute = "_Color.a";
    alpha.classID = 23;
    const Keyframe keys[] = {{0.75F, 0.0F}, {1.5F, 1.0F}};
    alpha.curve.SetKeys(keys, 2);
    alpha.curve.SetPostInfinity(2);
    clip.GetFloatCurves().push_back(alpha);
    // Later than the last key at 2.0, so with the first keys at 0.5 the clip's range becomes 0.5
    // to 3.0.
    AnimationEvent event = Event(3.0F, "Footstep");
    // These four fields get values other than their defaults, so one that is lost or swapped in
    // storage is noticed.
    event.data = "left";
    event.floatParameter = 0.25F;
    event.intParameter = -7;
    event.messageOptions = 1;
    clip.GetEvents().push_back(event);
    clip.SetSampleRate(30.0F);
    clip.SetWrapMode(2);
    clip.SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
}

// Writes the clip and reads the bytes into a fresh one, which must consume exactly what was
// written. A reader that skips or invents a field fails here before any values are compared.
ClipHandle ReadBack(AnimationClip& clip)
{
    const Bytes bytes = WriteObjectFields(clip);
    ClipHandle copy = MakeClip();
    EXPECT_EQ(bytes.size(), ReadObjectFields(bytes, *copy));
    // The range is worked out on waking, so without this call the copy would still report 0 to 0.
    copy->WakeUp(kWakeUpLoadedOnMainThread);
    return copy;
}

// Serves rotation, vector and float tracks alike. Keys are compared as raw memory, so their slopes
// count too and even infinities have to match bit for bit.
template<class Track>
void ExpectSameKeys(const Track& expected, const Track& actual)
{
    EXPECT_EQ(expected.path, actual.path);
    // Stops this helper before the loop could index past the shorter curve; the calling test
    // itself goes on.
    ASSERT_EQ(expected.curve.GetKeyCount(), actual.curve.GetKeyCount()) << expected.path;
    for (int k = 0; k < expected.curve.GetKeyCount(); ++k)
        EXPECT_EQ(0, memcmp(&expected.curve.GetKey(k), &actual.curve.GetKey(k), sizeof(expected.curve.GetKey(k)))) << expected.path << " " << k;
    EXPECT_EQ(expected.curve.GetPostInfinityCode(), actual.curve.GetPostInfinityCode());
}

// Meant for clips made by Fill: it takes the first position and scale track without checking that
// there is one, and it expects the event and settings that Fill stores. Rotations are left to the
// caller, because compression changes them slightly.
void ExpectSameExceptRotations(AnimationClip& expected, AnimationClip& actual)
{
    ExpectSameKeys(expected.GetPositionCurves()[0], actual.GetPositionCurves()[0]);
    ExpectSameKeys(expected.GetScaleCurves()[0], actual.GetScaleCurves()[0]);
    ASSERT_EQ(1u, actual.GetFloatCurves().size());
    ExpectSameKeys(expected.GetFloatCurves()[0], actual.GetFloatCurves()[0]);
    EXPECT_EQ("_Color.a", actual.GetFloatCurves()[0].attribute);
    EXPECT_EQ(23, actual.GetFloatCurves()[0].classID);
    ASSERT_EQ(1, actual.GetEventCount());
    const AnimationEvent& event = actual.GetEvent(0);
    EXPECT_EQ(3.0F, event.time);
    EXPECT_EQ("Footstep", event.functionName);
    EXPECT_EQ("left", event.data);
    EXPECT_EQ(0.25F, event.floatParameter);
    EXPECT_EQ(-7, event.intParameter);
    EXPECT_EQ(1, event.messageOptions);
    EXPECT_EQ(30.0F, actual.GetSampleRate());
    EXPECT_EQ(2, actual.GetWrapMode());
    EXPECT_EQ(Vector3f(4, 5, 6), actual.GetBounds().m_Extent);
    EXPECT_EQ(Vector3f(1, 2, 3), actual.GetBounds().m_Center);
}

// Stands in for the animation module's states: each drops its clip when the clip goes.
struct ListeningState
{
    // The list deals in AnimationState pointers, so this object's address is passed off as one. It
    // must be cast back before use, as OnClipChanged does.
    ListNode<AnimationState> node{reinterpret_cast<AnimationState*>(this)};
    AnimationClip* clip = nullptr;
    int wakeUps = 0;
};

// Receives the clip when it wakes and null when it is being destroyed, so storing the argument is
// enough to drop a dying clip.
void OnClipChanged(AnimationClip* clip, AnimationClip::StateList& states, int)
{
    for (AnimationState* state : states)
    {
        ListeningState& listener = *reinterpret_cast<ListeningState*>(state);
        listener.clip = clip;
        ++listener.wakeUps;
    }
    // Cleared after the loop, since the walk needs the links. Without this the nodes would still
    // be linked to the list of a destroyed clip.
    if (clip == nullptr)
        ClearList(states);
}

// Clears the shared callback even when a failed assertion leaves the test early, so later tests do
// not run with it.
struct ClipCallbackScope
{
    ClipCallbackScope() { AnimationClip::SetClipChangedCallback(&OnClipChanged); }
    ~ClipCallbackScope() { AnimationClip::SetClipChangedCallback(nullptr); }
};
}

TEST(AnimationClip, RangesCoverKeysAndEventsOncePerWakeUp)
{
    ClipHandle clip = MakeClip();
    EXPECT_EQ(std::make_pair(0.0F, 0.0F), clip->GetRange()) << "never woken";
    clip->WakeUp(kWakeUpCreatedByCode);
    EXPECT_EQ(std::make_pair(0.0F, 1.0F), clip->GetRange()) << "no keys, no events";

    clip->GetPositionCurves().push_back(VectorTrack("a", {{0.5F, Vector3f(0, 0, 0)}, {2.0F, Vector3f(0, 0, 0)}}));
    // A track without keys has no first or last time and must not disturb the range.
    clip->GetPositionCurves().push_back(VectorTrack("empty", {}));
    clip->GetEvents().push_back(Event(3.0F, "Done"));
    // Pushing into the curve lists does not tell the clip, so code that edits a clip has to wake
    // it before relying on its range.
    EXPECT_EQ(std::make_pair(0.0F, 1.0F), clip->GetRange()) << "kept until the next wake-up";
    clip->WakeUp(kWakeUpCreatedByCode);
    // The start comes from the first key and the end from the event, which lies after the last key
    // at 2.0.
    EXPECT_EQ(std::make_pair(0.5F, 3.0F), clip->GetRange());
}

TEST(AnimationClip, AnUncompressedClipRoundTripsEveryField)
{
    ClipHandle clip = MakeClip("run");
    Fill(*clip);
    ClipHandle copy = ReadBack(*clip);
    EXPECT_STREQ("run", copy->GetName());
    EXPECT_FALSE(copy->GetCompressed());
    ASSERT_EQ(2u, copy->GetRotationCurves().size());
    ExpectSameKeys(clip->GetRotationCurves()[1], copy->GetRotationCurves()[1]);
    ExpectSameExceptRotations(*clip, *copy);
    EXPECT_EQ(std::make_pair(0.5F, 3.0F), copy->GetRange());
    // Writing the copy again must give the same bytes, which also covers fields that have no
    // comparison of their own above.
    EXPECT_EQ(WriteObjectFields(*clip), WriteObjectFields(*copy));
}

TEST(AnimationClip, StoredFieldsFollowTheirOrderByteForByte)
{
    ClipHandle clip = MakeClip("ab");
    clip->GetPositionCurves().push_back(VectorTrack("p", {{1.0F, Vector3f(2, 3, 4)}}));
    clip->GetEvents().push_back(Event(0.5F, "F"));
    // A position key is its time, its value and 24 zero bytes for two slope vectors of three
    // floats. The one-byte flag after the name is padded to four bytes, so the counts that follow
    // stay aligned.
    const Bytes expected = Concat({
        StoredString("ab"), {0, 0, 0, 0},                                       // name, m_Compressed
        LittleEndian(int32_t(0)), LittleEndian(int32_t(0)),                     // rotation and compressed tracks
        LittleEndian(int32_t(1)), LittleEndian(int32_t(1)),                     // one position track of one key
        LittleEndian(1.0F), LittleEndian(2.0F), LittleEndian(3.0F), LittleEndian(4.0F), Bytes(24, 0),
        LittleEndian(int32_t(2)), LittleEndian(int32_t(2)), StoredString("p"),
        LittleEndian(int32_t(0)), LittleEndian(int32_t(0)),                     // scale and float tracks
        LittleEndian(60.0F), LittleEndian(int32_t(0)), Bytes(24, 0),            // sample rate, wrap mode, bounds
        LittleEndian(int32_t(1)), LittleEndian(0.5F), StoredString("F"), StoredString(""),
        Bytes(8, 0), LittleEndian(0.0F), LittleEndian(int32_t(0)), LittleEndian(int32_t(0)),
    });
    EXPECT_EQ(expected, WriteObjectFields(*clip));
}

TEST(AnimationClip, ACompressedClipStoresOneRecordPerRotationTrack)
{
    ClipHandle clip = MakeClip("walk");
    Fill(*clip);
    clip->SetCompressed(true);
    const Bytes bytes = WriteObjectFields(*clip);
    // After the name and the flag: no plain rotation tracks, two compressed ones.
    const size_t afterFlag = StoredString("walk").size() + 4;
    // The flag is the first of its four bytes; the others are padding.
    EXPECT_EQ(1, bytes[afterFlag - 4]);
    EXPECT_EQ(0, Int32At(bytes, afterFlag));
    EXPECT_EQ(2, Int32At(bytes, afterFlag + 4));

    ClipHandle copy = ReadBack(*clip);
    EXPECT_TRUE(copy->GetCompressed());
    ASSERT_EQ(2u, copy->GetRotationCurves().size());
    for (size_t t = 0; t < 2; ++t)
    {
        const QuaternionCurve& original = clip->GetRotationCurves()[t];
        const QuaternionCurve& read = copy->GetRotationCurves()[t];
        EXPECT_EQ(original.path, read.path);
        ASSERT_EQ(original.curve.GetKeyCount(), read.curve.GetKeyCount());
        for (int k = 0; k < read.curve.GetKeyCount(); ++k)
        {
            EXPECT_FLOAT_EQ(original.curve.GetKey(k).time, read.curve.GetKey(k).time);
            // Packing loses precision, so the rotations may differ a little: a dot product of
            // 0.999 is about five degrees of turn. The sign has to survive too, because a negated
            // quaternion would give nearly -1.
            EXPECT_GT(Dot(original.curve.GetKey(k).value, read.curve.GetKey(k).value), 0.999F);
        }
    }
    ExpectSameExceptRotations(*clip, *copy);
}

TEST(AnimationClip, ACompressedWriteReportsNegativeTimesOnceForTheClip)
{
    LogCapture log;
    ClipHandle clip = MakeClip("jump");
    // An empty track has no first key to look at, so the search for negative times must pass over
    // it.
    clip->GetRotationCurves().push_back(RotationTrack("empty", {}));
    clip->GetRotationCurves().push_back(RotationTrack("a", {RotationKey(-0.5F, kIdentity), RotationKey(1.0F, kIdentity)}));
    clip->GetRotationCurves().push_back(RotationTrack("b", {RotationKey(-0.25F, kIdentity)}));
    clip->SetCompressed(true);
    WriteObjectFields(*clip);
    // Two tracks hold negative times, yet the clip is reported once.
    ASSERT_EQ(1u, log.Entries().size());
    const LoggedEntry entry = log.Entries()[0];
    EXPECT_EQ("Animation Clip jump contains negative time keys. This may cause your animation to look wrong, as negative time keys "
              "are not supported in compressed animation clips!", entry.message);
    EXPECT_EQ(4, entry.mode);
    // The entry carries the clip's id, so the message can be traced to its object.
    EXPECT_EQ(clip->GetInstanceID(), entry.instanceID);

    clip->SetCompressed(false);
    WriteObjectFields(*clip);
    EXPECT_EQ(1u, log.Entries().size()) << "an uncompressed write keeps negative times as they are";
}

TEST(AnimationClip, TracksCompressionCannotHoldAreWrittenUncompressedWithOneWarning)
{
    LogCapture log;
    ClipHandle clip = MakeClip("steps");
    Fill(*clip);
    const float inf = std::numeric_limits<float>::infinity();
    // The rotation itself is the plain identity; the infinity passed beside it is what keeps the
    // track from being compressed.
    clip->GetRotationCurves()[1] = RotationTrack("hips/spine", {RotationKey(0.5F, kIdentity, Quaternionf(inf, 0, 0, 0))});
    clip->SetCompressed(true);
    ClipHandle copy = ReadBack(*clip);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_THAT(log.Entries()[0].message, HasSubstr("Animation Clip steps"));
    EXPECT_EQ(kLogModeWarning, log.Entries()[0].mode);
    // One such track makes the whole clip fall back, so the stored flag is off and a reader looks
    // for plain rotation tracks.
    EXPECT_FALSE(copy->GetCompressed());
    EXPECT_TRUE(clip->GetCompressed()) << "the clip itself keeps asking for compression";
    // The exact comparison includes the infinity, which therefore came through unharmed.
    ExpectSameKeys(clip->GetRotationCurves()[1], copy->GetRotationCurves()[1]);
}

TEST(AnimationClip, AMalformedCompressedTrackReadsEmptyAndTheRestIsKept)
{
    ClipHandle clip = MakeClip("bad");
    Fill(*clip);
    clip->SetCompressed(true);
    Bytes bytes = WriteObjectFields(*clip);
    // The first record's m_Values count, after its path, its time vector (count, bit size, 1 data word).
    const size_t firstRecord = StoredString("bad").size() + 4 + 8;
    const size_t times = firstRecord + StoredString("hips").size();
    const size_t values = times + 4 + 4 + 4 + 4;
    // Confirms the computed offset before anything is overwritten: the track has two keys, so its
    // count must read 2.
    ASSERT_EQ(2, Int32At(bytes, values));
    // The largest int32, far more than the record's data could hold, so the reader must check the
    // claim before unpacking or allocating for it.
    const int32_t claimed = 0x7FFFFFFF;
    memcpy(&bytes[values], &claimed, 4);
    LogCapture log;
    ClipHandle copy = MakeClip("bad");
    // The reader still ends at the last byte: the stored data kept its length, so the following
    // tracks are found in their places.
    EXPECT_EQ(bytes.size(), ReadObjectFields(bytes, *copy));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Animation Clip bad: the compressed rotation curve of 'hips' is malformed; the track was read empty.", log.Entries()[0].message);
    ASSERT_EQ(2u, copy->GetRotationCurves().size());
    EXPECT_EQ(0, copy->GetRotationCurves()[0].curve.GetKeyCount());
    EXPECT_EQ(2, copy->GetRotationCurves()[1].curve.GetKeyCount());
    ExpectSameExceptRotations(*clip, *copy);
}

TEST(AnimationClip, KeysAndEventsReadOutOfOrderAreRepairedWithOneReportEach)
{
    ClipHandle clip = MakeClip("messy");
    Fill(*clip);
    // Time 1.0 comes after the event at 3.0, and the next one has no usable time at all, so events
    // need both sorting and dropping.
    clip->GetEvents().push_back(Event(1.0F, "Early"));
    clip->GetEvents().push_back(Event(std::nanf(""), "Never"));
    Bytes bytes = WriteObjectFields(*clip);
    // Swap the two key times of the "hips" position track in the stored bytes.
    const Bytes firstKey = Concat({LittleEndian(0.5F), LittleEndian(1.0F), LittleEndian(2.0F), LittleEndian(3.0F)});
    // Finds the key by its time and value together, since 0.5 alone also begins other tracks.
    const size_t at = size_t(std::search(bytes.begin(), bytes.end(), firstKey.begin(), firstKey.end()) - bytes.begin());
    // A failed search gives bytes.size(), and the copy below would then write past the end.
    ASSERT_LT(at, bytes.size());
    // Moves the first key from 0.5 to 9.0, behind the second at 2.0.
    const float late = 9.0F;
    memcpy(&bytes[at], &late, 4);

    LogCapture log;
    ClipHandle copy = MakeClip("messy");
    ReadObjectFields(bytes, *copy);
    // One entry for the curve and one for the events, although two events were at fault.
    ASSERT_EQ(2u, log.Entries().size());
    EXPECT_EQ("Animation Clip messy: the curve of 'hips' has keys whose times are not finite or not in time order; those keys were dropped and "
              "the rest sorted.", log.Entries()[0].message);
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
    EXPECT_THAT(log.Entries()[1].message, HasSubstr("Animation Clip messy has events"));
    EXPECT_EQ(kLogModeWarning, log.Entries()[1].mode);
    const AnimationCurveVec3& position = copy->GetPositionCurves()[0].curve;
    // Both times are finite, so the keys are merely reordered and none is lost.
    ASSERT_EQ(2, position.GetKeyCount());
    EXPECT_EQ(2.0F, position.GetKey(0).time);
    EXPECT_EQ(9.0F, position.GetKey(1).time);
    // Three events were stored; the one with the NaN time is gone and the others now run 1.0, 3.0.
    ASSERT_EQ(2, copy->GetEventCount());
    EXPECT_EQ("Early", copy->GetEvent(0).functionName);
    EXPECT_EQ("Footstep", copy->GetEvent(1).functionName);
}

TEST(AnimationClip, StatesAreToldOfWakeUpsAndLoseTheClipWhenItGoes)
{
    ClipCallbackScope callback;
    ClipHandle clip = MakeClip();
    ListeningState first, second;
    clip->GetAnimationStateList().PushBack(first.node);
    clip->GetAnimationStateList().PushBack(second.node);
    clip->WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_EQ(clip.get(), first.clip);
    EXPECT_EQ(1, second.wakeUps);
    // Destroying the clip calls back with null, and the callback then empties the list.
    clip.reset();
    EXPECT_EQ(nullptr, first.clip);
    EXPECT_EQ(nullptr, second.clip);
    EXPECT_FALSE(first.node.IsInList());
    EXPECT_FALSE(second.node.IsInList());
}

TEST(AnimationClip, WithoutACallbackClipsWakeAndGoQuietly)
{
    ClipHandle clip = MakeClip();
    ListeningState state;
    clip->GetAnimationStateList().PushBack(state.node);
    clip->WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_EQ(0, state.wakeUps);
    clip.reset();
    // The node is unlinked even with nobody to do it in a callback, so a state never stays in the
    // list of a destroyed clip.
    EXPECT_FALSE(state.node.IsInList());
}

TEST(AnimationClip, TheTypeTreeListsEveryFieldAndTheOldFlagNameIsKnown)
{
    ClipHandle clip = MakeClip();
    TypeTree tree;
    // The clip has no tracks, yet the tree describes the elements of its arrays, because the
    // layout comes from the types and not from the contents.
    GenerateTypeTree(*clip, tree, 0);
    EXPECT_EQ("AnimationClip", tree.m_Type);
    EXPECT_EQ(3, tree.m_Version);
    EXPECT_EQ(16, FindInTypeTree(tree, "m_Compressed")->m_MetaFlag & 16);
    EXPECT_EQ("PPtr<MonoScript>", FindInTypeTree(tree, "m_FloatCurves.Array.data.script")->m_Type);
    EXPECT_EQ("PPtr<Object>", FindInTypeTree(tree, "m_Events.Array.data.objectReferenceParameter")->m_Type);
    EXPECT_EQ("PackedBitVector", FindInTypeTree(tree, "m_CompressedRotationCurves.Array.data.m_Slopes")->m_Type);
    EXPECT_EQ("Quaternionf", FindInTypeTree(tree, "m_RotationCurves.Array.data.curve.m_Curve.Array.data.value")->m_Type);
    EXPECT_NE(nullptr, FindInTypeTree(tree, "m_Bounds.m_Extent"));

    // Old names are looked up in a table that this call fills, so it has to come first.
    RegisterEngineFieldNameConversions();
    const OldFieldNames* old = FindOldFieldNames("AnimationClip", "m_Compressed");
    ASSERT_NE(nullptr, old);
    // Data stored under the former name m_UseCompression can thus be matched to m_Compressed.
    EXPECT_EQ(1u, old->count("m_UseCompression"));
}

TEST(AnimationClip, TheRemapVisitsOnlyScriptAndEventReferences)
{
    // Notes each reference it is handed and returns the id plus 1000, so the test sees both which
    // references were visited and that the answers were written back.
    struct Recording : GenerateIDFunctor
    {
        std::vector<std::pair<int32_t, int32_t>> seen;
        int32_t GenerateInstanceID(int32_t instanceID, int32_t metaFlags) override
        {
            seen.emplace_back(instanceID, metaFlags);
            return instanceID + 1000;
        }
    };
    ClipHandle clip = MakeClip();
    Fill(*clip);
    clip->GetFloatCurves()[0].script = PPtr<MonoScript>::FromInstanceID(5);
    clip->GetEvents()[0].objectReferenceParameter = PPtr<Object>::FromInstanceID(7);
    Recording functor;
    ReferenceRemapTransfer transfer(functor, 0, true);
    clip->TransferRemap(transfer);
    // Exactly two visits, the script before the event's object, so the order follows the stored
    // fields.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{5, 1}, {7, 1}}), functor.seen);
    EXPECT_EQ(1005, clip->GetFloatCurves()[0].script.GetInstanceID());
    EXPECT_EQ(1007, clip->GetEvents()[0].objectReferenceParameter.GetInstanceID());
}
